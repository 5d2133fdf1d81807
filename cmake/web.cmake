# The browser build of the engine (emcmake cmake; scripts/web.sh runs it):
# skerryhollow-engine.js and .wasm, edition 5.04 (the Linux build's, which
# the page names and the tests hold to its signature), from the project's
# own source lists. Two files stand in for the operating system:
# web/engine/web_clock.cpp for src/clock/clock.cpp (a cheaper clock, which
# says why) and web/engine/web_input.cpp under src/frontend/line_reader.cpp
# (input from the worker's shared queue).
set(SKERRY_WEB_EDITION 504)

set(SKERRY_WEB_ENGINE_SOURCES ${SKERRY_ENGINE_SOURCES})
list(REMOVE_ITEM SKERRY_WEB_ENGINE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/src/clock/clock.cpp)
list(APPEND SKERRY_WEB_ENGINE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/web/engine/web_clock.cpp)

# clang warns of the board's assertion helpers, which only checking builds call.
set(SKERRY_WEB_WARNINGS -Wno-unneeded-internal-declaration)

add_library(skerry_web_engine STATIC ${SKERRY_WEB_ENGINE_SOURCES})
target_include_directories(skerry_web_engine PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
target_compile_definitions(skerry_web_engine PUBLIC SKERRY_EDITION=${SKERRY_WEB_EDITION})
target_compile_options(skerry_web_engine PRIVATE ${SKERRY_WEB_WARNINGS})
add_dependencies(skerry_web_engine skerry_engine_includes)

add_library(skerry_web_bookmaker STATIC ${SKERRY_BOOKMAKER_SOURCES})
target_include_directories(skerry_web_bookmaker PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src/bookmaker)
target_link_libraries(skerry_web_bookmaker PUBLIC skerry_web_engine)
target_compile_options(skerry_web_bookmaker PRIVATE ${SKERRY_WEB_WARNINGS})

add_library(skerry_web_frontend STATIC ${SKERRY_FRONTEND_SOURCES} web/engine/web_input.cpp)
target_include_directories(skerry_web_frontend PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src/frontend
  PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/web/engine)
target_link_libraries(skerry_web_frontend PUBLIC skerry_web_bookmaker skerry_web_engine)
target_compile_options(skerry_web_frontend PRIVATE ${SKERRY_WEB_WARNINGS})

set(SKERRY_WEB_PRE_JS ${CMAKE_CURRENT_SOURCE_DIR}/web/engine/pre.js)
add_executable(skerry_web src/frontend/main.cpp)
target_link_libraries(skerry_web PRIVATE skerry_web_frontend)
set_target_properties(skerry_web PROPERTIES OUTPUT_NAME skerryhollow-engine LINK_DEPENDS ${SKERRY_WEB_PRE_JS})
# The table grows the memory (Hash); atexit runs at the end as natively, so
# that the last lines match; FS takes the book the worker hands over.
target_link_options(skerry_web PRIVATE
  -sENVIRONMENT=web,worker,node -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864
  -sMAXIMUM_MEMORY=2147483648 -sEXIT_RUNTIME=1 -sFORCE_FILESYSTEM=1
  -sEXPORTED_RUNTIME_METHODS=FS --pre-js ${SKERRY_WEB_PRE_JS})

# The scripts that run the module go beside it: the worker pair of the page
# and the node front end of the tests.
set(SKERRY_WEB_SCRIPTS engine-thread.js input-queue.js skerry-worker.js uci-node.js)
foreach(script ${SKERRY_WEB_SCRIPTS})
  add_custom_command(TARGET skerry_web POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_CURRENT_SOURCE_DIR}/web/engine/${script}
      $<TARGET_FILE_DIR:skerry_web>/${script} VERBATIM)
endforeach()
