# Compiles the user guide with the HTML Help compiler. hhc reports success with exit code 1, so
# the result is judged by the file it makes.
file(COPY ${SOURCE} DESTINATION ${WORK_DIR})
file(REMOVE ${WORK_DIR}/help.chm)
execute_process(COMMAND ${HHC} help.hhp WORKING_DIRECTORY ${WORK_DIR}
                OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT EXISTS ${WORK_DIR}/help.chm)
  message(FATAL_ERROR "hhc did not produce help.chm:\n${log}")
endif()
file(COPY_FILE ${WORK_DIR}/help.chm ${OUTPUT})
