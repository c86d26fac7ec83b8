# Generates COUNT cases from SEED, replays them with OUR_REPLAY (under Wine too when
# OUR_REPLAY_UNDER_WINE is set: the Windows build's) and, under
# Wine (WINE, a private WINEPREFIX in PREFIX), with PLATFORM_REPLAY, each in
# an empty folder under WORK, and compares the two with COMPARE against the
# differences DIFFERENCES lists. Any failure to run is a failure of the test.
if(NOT WINE OR NOT EXISTS "${WINE}")
  message(FATAL_ERROR "wine64 was not found, so the platform's profile functions cannot run: "
                      "install the Debian package wine64 (scripts/setup does)")
endif()
if(NOT EXISTS "${PLATFORM_REPLAY}")
  message(FATAL_ERROR "${PLATFORM_REPLAY} was not built")
endif()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/ours ${WORK}/platform)
execute_process(COMMAND ${COMPARE} generate ${SEED} ${COUNT}
  OUTPUT_FILE ${WORK}/script.txt RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "profile-compare could not generate the cases: ${result}")
endif()

# No display (Wine's first start would open windows), no debug output, no
# offer to install Mono or Gecko into the prefix; the processes Wine starts itself use the
# same 64-bit loader.
set(wine_env ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
  WINEPREFIX=${PREFIX} WINELOADER=${WINE} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=)
# Ours runs natively, or under Wine too when it is the Windows build (OUR_REPLAY_UNDER_WINE).
set(our_command ${OUR_REPLAY})
if(OUR_REPLAY_UNDER_WINE)
  set(our_command ${wine_env} ${WINE} ${OUR_REPLAY})
endif()
execute_process(COMMAND ${our_command}
  INPUT_FILE ${WORK}/script.txt OUTPUT_FILE ${WORK}/ours.txt
  WORKING_DIRECTORY ${WORK}/ours RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "profile-cases failed: ${result}")
endif()

macro(run_platform_replay)
  execute_process(COMMAND ${wine_env} ${WINE} ${PLATFORM_REPLAY}
    INPUT_FILE ${WORK}/script.txt OUTPUT_FILE ${WORK}/platform.txt
    ERROR_VARIABLE wine_errors WORKING_DIRECTORY ${WORK}/platform
    RESULT_VARIABLE result TIMEOUT 240)
  # Wine's server would linger a few seconds after the run: end it now.
  if(WINESERVER)
    execute_process(COMMAND ${wine_env} ${WINESERVER} -k OUTPUT_QUIET ERROR_QUIET)
  endif()
endmacro()
run_platform_replay()
# A prefix left broken (a first start cut short, a disk that was full) fails every run that
# reuses it: it is made anew once.
if(NOT result EQUAL 0 AND EXISTS ${PREFIX})
  file(REMOVE_RECURSE ${PREFIX})
  file(REMOVE_RECURSE ${WORK}/platform)
  file(MAKE_DIRECTORY ${WORK}/platform)
  run_platform_replay()
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Wine could not run the platform's replay (${result}):\n${wine_errors}")
endif()

execute_process(COMMAND ${COMPARE} compare ${WORK}/ours.txt ${WORK}/platform.txt ${DIFFERENCES}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "our profile semantics differ from the platform's (seed ${SEED}, "
                      "${COUNT} cases; script and outputs in ${WORK})")
endif()
