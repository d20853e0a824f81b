# qel_record_gl_calls(TARGET): TARGET records the GL calls that reach the
# driver (tests/support/gl_call_recorder.h): each entry point below is
# wrapped at link time and forwarded to the real one.
include_guard(GLOBAL)
function(qel_record_gl_calls target)
  # Inside the function: a list set at include time would be seen only in
  # the directory that included this first.
  set(QEL_RECORDED_GL_CALLS
      glEnableVertexAttribArray glDisableVertexAttribArray glBindBuffer glVertexAttribPointer glDrawArrays
      glDrawElements glBufferData glBufferSubData glTexImage2D glCompressedTexImage2D glCompileShader glUseProgram
      glUniform1i glUniform1fv glUniform2fv glUniform3fv glUniform4fv glUniformMatrix4fv glActiveTexture
      glBindTexture glEnable glDisable glBlendFunc glDepthMask glClear glGetUniformLocation)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/gl_call_recorder.cpp)
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  foreach(function ${QEL_RECORDED_GL_CALLS})
    target_link_options(${target} PRIVATE -Wl,--wrap=${function})
  endforeach()
endfunction()
