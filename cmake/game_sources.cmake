# The sources of game_core, everything but main() and the mail program's
# path, for the game's build and the fuzz targets' build alike.
get_filename_component(GAME_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/../src ABSOLUTE)
file(GLOB_RECURSE GAME_SOURCES CONFIGURE_DEPENDS
     ${GAME_SOURCE_DIR}/io/*.cpp
     ${GAME_SOURCE_DIR}/request/*.cpp ${GAME_SOURCE_DIR}/store/*.cpp
     ${GAME_SOURCE_DIR}/page/*.cpp ${GAME_SOURCE_DIR}/rules/*.cpp
     ${GAME_SOURCE_DIR}/game/*.cpp
     ${GAME_SOURCE_DIR}/account/*.cpp)
# The mail program's path is compiled into each executable, not the library.
set(SENDMAIL_PROGRAM_SOURCE ${GAME_SOURCE_DIR}/account/sendmail_program.cpp)
list(REMOVE_ITEM GAME_SOURCES ${SENDMAIL_PROGRAM_SOURCE})
