# Random bytes into the profile readers: JSON parsing, every profile getter and setter, the light
# configuration and effect files, and the macro readers.
quorix_fuzz(fuzz_profile_reader ${CMAKE_CURRENT_SOURCE_DIR}/profile_reader.cpp quorix_profiles)
