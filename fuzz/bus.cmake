# The message bus frame decoder (bytes from any local program).
quorix_fuzz(fuzz_bus_decode ${CMAKE_CURRENT_SOURCE_DIR}/bus_decode.cpp quorix_platform)
