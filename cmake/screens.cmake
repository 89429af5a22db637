# Crunches the fourteen stored screens at build time:
#  - the six form frames: art/forms/*.txt --formframe--> .bin
#  - the eight art screens: art/*.bin as drawn (crunch leaves out their SAUCE
#    records, and stops at one that says another width)
# and crunch encodes all of them into generated/stored_screens.cpp.
# Also builds yoxscreens, which exports any stored screen as .BIN and .ANS.

set(YOX_ART_DIR ${CMAKE_SOURCE_DIR}/art)
set(YOX_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${YOX_GENERATED_DIR}/pictures)

# Host tools: they run during the build and are never part of the program.
# A cross build cannot run what it compiles, so it builds them for this
# machine first, as a project of their own (cmake/host-tools).
if(CMAKE_CROSSCOMPILING)
  include(ExternalProject)
  set(YOX_HOST_TOOLS_DIR ${CMAKE_BINARY_DIR}/host-tools)
  set(YOX_CRUNCH ${YOX_HOST_TOOLS_DIR}/crunch)
  set(YOX_FORMFRAME ${YOX_HOST_TOOLS_DIR}/formframe)
  ExternalProject_Add(yox_host_tools
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/cmake/host-tools
    BINARY_DIR ${YOX_HOST_TOOLS_DIR}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${YOX_CRUNCH} ${YOX_FORMFRAME})
  set(YOX_CRUNCH_DEPENDS yox_host_tools ${YOX_CRUNCH})
  set(YOX_FORMFRAME_DEPENDS yox_host_tools ${YOX_FORMFRAME})
else()
  add_executable(crunch ${CMAKE_SOURCE_DIR}/tools/crunch.cpp)
  add_executable(formframe ${CMAKE_SOURCE_DIR}/tools/formframe.cpp)
  set(YOX_CRUNCH crunch)
  set(YOX_FORMFRAME formframe)
  set(YOX_CRUNCH_DEPENDS crunch)
  set(YOX_FORMFRAME_DEPENDS formframe)
endif()

set(YOX_PICTURE_ARGUMENTS "")
set(YOX_PICTURE_FILES "")

# ---- form frames ----
set(YOX_FORMS
  ansi FormAnsiScreen
  vgarip FormVgaRipScreen
  coder FormCoderScreen
  musician FormMusicianScreen
  writer FormWriterScreen
  courier FormCourierScreen)
while(YOX_FORMS)
  list(POP_FRONT YOX_FORMS form screen)
  set(text ${YOX_ART_DIR}/forms/${form}.txt)
  set(bin ${YOX_GENERATED_DIR}/pictures/${screen}.bin)
  add_custom_command(OUTPUT ${bin}
    COMMAND ${YOX_FORMFRAME} ${text} ${form} ${bin}
    DEPENDS ${YOX_FORMFRAME_DEPENDS} ${text}
    COMMENT "Painting form frame ${form}"
    VERBATIM)
  list(APPEND YOX_PICTURE_ARGUMENTS ${screen}=${bin})
  list(APPEND YOX_PICTURE_FILES ${bin})
endwhile()

# ---- art screens ----
# A missing art file gets a labelled blank stand-in in the build tree, so the
# build stays whole until the picture is drawn.
function(yox_write_standin path label)
  string(ASCII 7 grey)
  string(LENGTH "${label}" labelLength)
  math(EXPR lastIndex "${labelLength} - 1")
  set(firstRow "")
  foreach(i RANGE ${lastIndex})
    string(SUBSTRING "${label}" ${i} 1 c)
    string(APPEND firstRow "${c}${grey}")
  endforeach()
  math(EXPR padding "80 - ${labelLength}")
  string(REPEAT " ${grey}" ${padding} pad)
  string(REPEAT " ${grey}" 1920 rest)  # rows 2-25
  file(WRITE ${path} "${firstRow}${pad}${rest}")
endfunction()

set(YOX_ART_SCREENS
  intro IntroScreen
  exit ExitScreen
  backdrop1 Backdrop1
  backdrop2 Backdrop2
  backdrop3 Backdrop3
  backdrop4 Backdrop4
  backdrop5 Backdrop5
  backdrop6 Backdrop6)
while(YOX_ART_SCREENS)
  list(POP_FRONT YOX_ART_SCREENS art screen)
  set(bin ${YOX_ART_DIR}/${art}.bin)
  if(NOT EXISTS ${bin})
    set(bin ${YOX_GENERATED_DIR}/pictures/${screen}.standin.bin)
    message(WARNING "art/${art}.bin is missing; ${screen} is a blank stand-in until it is drawn")
    yox_write_standin(${bin} "${screen}: art/${art}.bin not drawn yet")
  endif()
  list(APPEND YOX_PICTURE_ARGUMENTS ${screen}=${bin})
  list(APPEND YOX_PICTURE_FILES ${bin})
endwhile()
# Re-run the configure when art files come or go.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${YOX_ART_DIR})

set(YOX_STORED_SCREENS_SOURCE ${YOX_GENERATED_DIR}/stored_screens.cpp)
add_custom_command(OUTPUT ${YOX_STORED_SCREENS_SOURCE}
  COMMAND ${YOX_CRUNCH} ${YOX_STORED_SCREENS_SOURCE} ${YOX_PICTURE_ARGUMENTS}
  DEPENDS ${YOX_CRUNCH_DEPENDS} ${YOX_PICTURE_FILES}
  COMMENT "Crunching the stored screens"
  VERBATIM)
set(YOX_GENERATED_SOURCES ${YOX_STORED_SCREENS_SOURCE})


# The libraries that compile the generated source live in other folders: they
# wait for this target, which owns the command that writes it.
add_custom_target(yox_stored_screens DEPENDS ${YOX_STORED_SCREENS_SOURCE})
