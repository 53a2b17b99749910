# The message bus frame decoder (bytes from any local program). The decoder's source is
# compiled into the target so that the fuzzer sees its coverage.
quorix_fuzz(fuzz_bus_decode ${CMAKE_CURRENT_SOURCE_DIR}/bus_decode.cpp quorix_options)
target_sources(fuzz_bus_decode PRIVATE ${PROJECT_SOURCE_DIR}/platform/BusWire.cpp)
target_include_directories(fuzz_bus_decode PRIVATE ${PROJECT_SOURCE_DIR})
