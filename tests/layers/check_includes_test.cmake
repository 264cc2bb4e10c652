# Runs check_includes.cmake over small trees that each hold one include and checks its verdict:
# an include the layers allow passes, one against them fails and is named.
#
#   cmake -DWORK_DIR=<scratch folder> -P tests/layers/check_includes_test.cmake
cmake_minimum_required(VERSION 3.25)
set(checker "${CMAKE_CURRENT_LIST_DIR}/check_includes.cmake")

# Each case: the including file | its include line | the expected finding, or "ok".
set(cases
  "window/a.h|#include \"window/b.h\"|ok"
  "convert/a.cpp|#include \"profiles/b.h\"|ok"
  "cli/a.cpp|  #  include \"platform/b.h\"|ok"
  "engine/ffmpeg/a.cpp|#include \"engine/b.h\"|ok"
  "engine/ffmpeg/a.cpp|#include <libavcodec/avcodec.h>|ok"
  "desktop/a.cpp|#include <QWidget>|ok"
  "window/a.h|#include \"app/b.h\"|window/a.h includes \"app/b.h\" (app): window may include only engine, platform, base"
  "window/a.cpp|#include \"../app/b.h\"|window/a.cpp includes \"../app/b.h\" (app)"
  "platform/a.h|#include \"engine/b.h\"|platform may include only base"
  "base/a.h|#include \"platform/b.h\"|base may include only nothing"
  "sources/a.cpp|#include \"profiles/b.h\"|sources/a.cpp includes \"profiles/b.h\" (profiles)"
  "desktop/a.cpp|#include \"cli/b.h\"|desktop/a.cpp includes \"cli/b.h\" (cli)"
  "engine/a.cpp|#include \"engine/ffmpeg/b.h\"|engine/a.cpp includes \"engine/ffmpeg/b.h\" (engine/ffmpeg)"
  "app/a.cpp|#include <libavformat/avformat.h>|app/a.cpp includes <libavformat/avformat.h>: only engine/ffmpeg uses FFmpeg"
  "convert/a.cpp|#include <QString>|convert/a.cpp includes <QString>: only desktop uses Qt"
  "app/a.cpp|#include <QtCore/QTimer>|only desktop uses Qt"
  "plugins/a.cpp|#include \"window/b.h\"|plugins/a.cpp: the folder 'plugins' has no place in the layers")

set(failures "")
set(index 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 file)
  list(GET fields 1 include)
  list(GET fields 2 expected)
  math(EXPR index "${index} + 1")
  set(tree "${WORK_DIR}/case${index}")
  file(REMOVE_RECURSE "${tree}")
  # Every include names a header that exists, so that the checker resolves it.
  foreach(layer window profiles platform engine engine/ffmpeg app cli)
    file(WRITE "${tree}/${layer}/b.h" "#pragma once\n")
  endforeach()
  file(WRITE "${tree}/${file}" "// one include\n${include}\n")
  execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${tree} -P "${checker}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX REPLACE "[ \n]+" " " output "${output}")
  if(expected STREQUAL "ok")
    if(NOT result EQUAL 0)
      list(APPEND failures "${file} with '${include}' should pass, got: ${output}")
    endif()
  elseif(result EQUAL 0)
    list(APPEND failures "${file} with '${include}' should fail, passed")
  else()
    string(FIND "${output}" "${expected}" at)
    if(at EQUAL -1)
      list(APPEND failures "${file} with '${include}' should say '${expected}', got: ${output}")
    endif()
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "The include checker got it wrong:\n  ${text}")
endif()
message(STATUS "${index} cases")
