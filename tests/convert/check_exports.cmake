# Fails unless the shared library exports the converter functions and none of the block
# routines behind them.
execute_process(COMMAND ${NM} -D --defined-only ${LIB} OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIB}")
endif()
foreach(name zelvo_convert_32_to_32_rgb888 zelvo_convert_32_to_32_bgr888 zelvo_convert_32_to_24_rgb888
             zelvo_convert_32_to_24_bgr888 zelvo_convert_32_to_16_rgb565 zelvo_convert_32_to_16_bgr565
             zelvo_convert_32_to_16_rgb555 zelvo_convert_32_to_16_bgr555 zelvo_convert_32_to_32_rgb888_be
             zelvo_convert_32_to_16_rgb565_be zelvo_convert_32_to_16_rgb555_be zelvo_request_converter)
  if(NOT symbols MATCHES " T ${name}\n")
    message(FATAL_ERROR "${name} is not exported from ${LIB}")
  endif()
endforeach()
string(REGEX MATCHALL " [A-Za-z] (mmx|sse2|ssse3|avx2)_[a-z0-9_]+" leaked "${symbols}")
if(leaked)
  message(FATAL_ERROR "internal routines exported from ${LIB}:${leaked}")
endif()
