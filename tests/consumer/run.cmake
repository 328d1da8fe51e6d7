# Installs the build tree into a scratch prefix, then configures, builds and
# runs the consumer project against it.
#   -DBUILD=<the build tree> -DSOURCE=<this folder> -DWORK=<scratch folder>
#   [-DTOOLCHAIN=<toolchain file> -DEMULATOR=<wine-run.sh> -DEMULATOR_ARG=<its prefix>]
file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}")
  endif()
endfunction()
run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})
set(args -S ${SOURCE} -B ${WORK}/build -G Ninja -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release)
if(TOOLCHAIN)
  list(APPEND args -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -Dqelkit_DIR=${prefix}/lib/cmake/qelkit
       -DCONSUMER_EMULATOR=${EMULATOR} -DCONSUMER_EMULATOR_ARG=${EMULATOR_ARG})
  # The cross toolchain searches its own root only, so the package is named
  # by its folder; pkg-config looks in the installed tree only, not in the
  # host's folders.
  set(ENV{PKG_CONFIG_LIBDIR} ${prefix}/lib/pkgconfig)
else()
  set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
endif()
run(${CMAKE_COMMAND} ${args})
run(${CMAKE_COMMAND} --build ${WORK}/build)
run(${CMAKE_CTEST_COMMAND} --test-dir ${WORK}/build --output-on-failure)
