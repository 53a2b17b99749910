# Device link: the report-descriptor parser and the input-report decoder.
quorix_fuzz(fuzz_report_descriptor ${CMAKE_CURRENT_LIST_DIR}/link/FuzzReportDescriptor.cpp quorix_link)
quorix_fuzz(fuzz_unpack_input_report ${CMAKE_CURRENT_LIST_DIR}/link/FuzzUnpackInputReport.cpp quorix_link)
