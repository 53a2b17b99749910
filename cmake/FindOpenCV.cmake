# Finds the OpenCV modules named as components (core, imgproc, imgcodecs, videoio) and makes
# the imported targets opencv_<module>; OpenCV_LIBS lists them, OpenCV_INCLUDE_DIRS the headers.
#
# OpenCV's own package file comes only with the all-modules development package, which pulls in
# far more than the screen code needs; the single-module packages ship headers and libraries
# only, so they are looked up here directly. When the package file is there it is used.

find_package(OpenCV CONFIG QUIET COMPONENTS ${OpenCV_FIND_COMPONENTS})
if(OpenCV_FOUND)
  return()
endif()

find_path(OpenCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4)
set(OpenCV_LIBS)
set(_opencv_missing)
foreach(_module IN LISTS OpenCV_FIND_COMPONENTS)
  find_library(OpenCV_${_module}_LIBRARY NAMES opencv_${_module})
  if(OpenCV_${_module}_LIBRARY AND OpenCV_INCLUDE_DIR)
    if(NOT TARGET opencv_${_module})
      add_library(opencv_${_module} UNKNOWN IMPORTED)
      set_target_properties(opencv_${_module} PROPERTIES
        IMPORTED_LOCATION ${OpenCV_${_module}_LIBRARY}
        INTERFACE_INCLUDE_DIRECTORIES ${OpenCV_INCLUDE_DIR})
    endif()
    list(APPEND OpenCV_LIBS opencv_${_module})
    set(OpenCV_${_module}_FOUND TRUE)
  else()
    list(APPEND _opencv_missing ${_module})
  endif()
endforeach()
set(OpenCV_INCLUDE_DIRS ${OpenCV_INCLUDE_DIR})

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(OpenCV
  REQUIRED_VARS OpenCV_INCLUDE_DIR OpenCV_LIBS
  HANDLE_COMPONENTS
  REASON_FAILURE_MESSAGE "install libopencv-imgcodecs-dev libopencv-imgproc-dev libopencv-videoio-dev (scripts/install-deps.sh)")
