# Builds winhost_seal_probe; succeeds only when that build fails with the
# refusal of every internal header it includes.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target winhost_seal_probe
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR "the probe built: winhost's internal headers are open to other files")
endif()
foreach(header internal.h registry_internal.h trace.h)
  string(FIND "${output}" "${header} is internal to winhost" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the probe failed, but not by the refusal of ${header}:\n${output}")
  endif()
endforeach()
message(STATUS "the probe is refused by every internal header")
