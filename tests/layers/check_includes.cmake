# Reads every #include under SOURCE_DIR (src/) and fails when one points up the layers or sideways
# between layers that stand side by side, as drawn in the README's layout section:
#
#                desktop    cli
#                     \     /
#                       app
#                        |
#                     convert
#                     /     \
#               sources     profiles
#                     \     /
#                      window
#                        |
#                      engine  (engine/ffmpeg implements it)
#                        |
#                     platform
#                        |
#                       base   (small text and path helpers)
#
# A layer may include its own headers and those of any layer below it. Besides, only engine/ffmpeg
# includes FFmpeg's headers (and nothing outside it includes engine/ffmpeg's), and only desktop
# includes Qt's. A folder missing from the table below is a finding too, so that a new layer gets
# its place in it.
#
#   cmake -DSOURCE_DIR=src -P tests/layers/check_includes.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "Give the folder to check as -DSOURCE_DIR=...")
endif()
get_filename_component(root "${SOURCE_DIR}" ABSOLUTE)

# The layers each layer may include, besides itself.
set(below_base "")
set(below_platform base)
set(below_engine platform base)
set(below_engine/ffmpeg engine platform base)
set(below_window engine platform base)
set(below_sources window engine platform base)
set(below_profiles window engine platform base)
set(below_convert sources profiles window engine platform base)
set(below_app convert sources profiles window engine platform base)
set(below_desktop app convert sources profiles window engine platform base)
set(below_cli app convert sources profiles window engine platform base)
set(layers base platform engine engine/ffmpeg window sources profiles convert app desktop cli)

# The layer a path under the root belongs to: its first folder, or engine/ffmpeg.
function(layer_of path out)
  file(RELATIVE_PATH relative "${root}" "${path}")
  if(relative MATCHES "^engine/ffmpeg/")
    set(${out} engine/ffmpeg PARENT_SCOPE)
  elseif(relative MATCHES "^([^/]+)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

set(findings "")
file(GLOB_RECURSE files LIST_DIRECTORIES false "${root}/*.h" "${root}/*.hpp" "${root}/*.cpp")
list(SORT files)
foreach(file ${files})
  file(RELATIVE_PATH name "${root}" "${file}")
  layer_of("${file}" layer)
  if(NOT layer IN_LIST layers)
    list(APPEND findings "${name}: the folder '${layer}' has no place in the layers")
    continue()
  endif()
  get_filename_component(dir "${file}" DIRECTORY)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${lines})
    if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
      # As the compiler looks: beside the including file first, then from the root.
      set(included "${CMAKE_MATCH_1}")
      if(EXISTS "${dir}/${included}")
        get_filename_component(target "${dir}/${included}" ABSOLUTE)
      elseif(EXISTS "${root}/${included}")
        get_filename_component(target "${root}/${included}" ABSOLUTE)
      else()
        continue()  # not one of ours
      endif()
      layer_of("${target}" to)
      if(to STREQUAL layer OR to IN_LIST below_${layer})
        continue()
      endif()
      if(below_${layer})
        string(REPLACE ";" ", " allowed "${below_${layer}}")
      else()
        set(allowed "nothing")
      endif()
      list(APPEND findings
           "${name} includes \"${included}\" (${to}): ${layer} may include only ${allowed}")
    elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
      set(included "${CMAKE_MATCH_1}")
      if(included MATCHES "^(libav[a-z]*|libsw[a-z]*|libpostproc)/" AND
         NOT layer STREQUAL "engine/ffmpeg")
        list(APPEND findings "${name} includes <${included}>: only engine/ffmpeg uses FFmpeg")
      elseif(included MATCHES "^(Qt[A-Za-z]*/|Q[A-Z][A-Za-z]*$)" AND
             NOT layer STREQUAL "desktop")
        list(APPEND findings "${name} includes <${included}>: only desktop uses Qt")
      endif()
    endif()
  endforeach()
endforeach()

list(LENGTH files count)
if(findings)
  list(JOIN findings "\n  " text)
  message(FATAL_ERROR "Includes against the layers:\n  ${text}")
endif()
message(STATUS "${count} files, every include points down the layers")
