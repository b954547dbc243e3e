# The framed 64-byte command protocol every kind speaks: report, checksum, the command
# channel and the records every kind keeps on its device (no Qt here).
add_library(zarvix_protocol STATIC
  protocol/command_report.cpp
  protocol/command_channel.cpp
  protocol/device_records.cpp
)
target_link_libraries(zarvix_protocol PUBLIC zarvix_transport zarvix_core)
