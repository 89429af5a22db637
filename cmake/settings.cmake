# Build-time settings: the board's two dial-up numbers named by the closing message.
set(BoardPhoneV32bis "555-014-2600" CACHE STRING "Dial-up number of the board (v.32bis)")
set(BoardPhoneV32 "555-014-2601" CACHE STRING "Dial-up number of the board (v.32)")

foreach(setting BoardPhoneV32bis BoardPhoneV32)
  if(NOT "${${setting}}" MATCHES "^[ -~]*$")
    message(FATAL_ERROR "${setting} must hold printable ASCII characters only")
  endif()
  if("${${setting}}" MATCHES "[\"\\\\]")
    message(FATAL_ERROR "${setting} must not contain quotes or backslashes")
  endif()
endforeach()
# Line 3 of the closing message must stay a valid 255-character text.
string(LENGTH "to The Brackenfold at ${BoardPhoneV32bis} (v.32bis) or ${BoardPhoneV32} (v.32)  It'll be" YOX_LINE3_LENGTH)
if(YOX_LINE3_LENGTH GREATER 255)
  message(FATAL_ERROR "BoardPhoneV32bis and BoardPhoneV32 together make line 3 of the closing message ${YOX_LINE3_LENGTH} characters long; at most 255 fit")
endif()
set(YOX_SETTING_DEFINITIONS
  "YOX_BOARD_PHONE_V32BIS=\"${BoardPhoneV32bis}\""
  "YOX_BOARD_PHONE_V32=\"${BoardPhoneV32}\"")
