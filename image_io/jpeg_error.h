#pragma once
// libjpeg's error handling for the decoders and the writer: its default
// error_exit ends the process; this one keeps the library's message and
// jumps back to the caller's setjmp, which releases everything.

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE declared before it

extern "C" {
#include <jpeglib.h>
}

namespace km {

struct JpegErrorJump {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] inline void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegErrorJump*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

}  // namespace km
