#include "app/BackgroundLoad.h"

#include <sys/stat.h>

#include <cstdio>

ProgressFileBuf::ProgressFileBuf(const std::string& path, JobControl& control)
    : mFile(std::fopen(path.c_str(), "rb")), mControl(control), mBuffer(1 << 20) {
  struct stat info {};
  if (mFile && fstat(fileno(mFile), &info) == 0 && S_ISREG(info.st_mode))
    mTotal = static_cast<uint64_t>(info.st_size);
  mControl.report(0, mTotal);
}

ProgressFileBuf::~ProgressFileBuf() {
  if (mFile) std::fclose(mFile);
}

ProgressFileBuf::int_type ProgressFileBuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (!mFile || mControl.cancelled()) return traits_type::eof();
  const size_t got = std::fread(mBuffer.data(), 1, mBuffer.size(), mFile);
  if (got == 0) return traits_type::eof();
  mDone += got;
  mControl.report(mDone, mTotal);
  setg(mBuffer.data(), mBuffer.data(), mBuffer.data() + got);
  return traits_type::to_int_type(*gptr());
}

std::string byteAmountText(uint64_t bytes) {
  char text[32];
  if (bytes >= 1000000) {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  } else if (bytes >= 1000) {
    std::snprintf(text, sizeof text, "%llu kB", static_cast<unsigned long long>(bytes / 1000));
  } else {
    std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
  }
  return text;
}

std::string backgroundStatusText(const std::string& action, const std::string& fileName,
                                 uint64_t done, uint64_t total, Translator translate) {
  if (!translate) translate = untranslated;
  std::string text = action + fileName + " …";
  if (total > 0) {
    const uint64_t percent = done >= total ? 100 : done * 100 / total;
    text += " " + std::to_string(percent) + " %";
  } else if (done > 0) {
    text += " " + byteAmountText(done);
  }
  return text + "  " + translate(N_("(Esc cancels)"));
}
