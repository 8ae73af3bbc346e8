// Windows only: the command line as WTF-8, and output streams that show UTF-8 on a console.
#pragma once

#include <functional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace raravoz {

// The process's command line split into arguments, each as WTF-8 (core/text_conversion.h),
// whatever the code page, so a name holding an unpaired surrogate reaches the file calls as it
// was typed.
std::vector<std::string> CommandLineArguments();
// The same for a command line given as text.
std::vector<std::string> CommandLineArguments(const std::wstring& commandLine);

// A stream buffer that writes UTF-8 text to a Windows handle: as wide text (core's text to show)
// when the handle is a console, otherwise (a file or a pipe) as the UTF-8 bytes with CRLF line
// ends. Lines are handed on whole, and characters are never split.
class ConsoleBuffer : public std::streambuf {
  public:
    explicit ConsoleBuffer(void* handle);
    // Hands the wide text to show to a console of the caller's (for tests).
    explicit ConsoleBuffer(std::function<bool(std::wstring_view)> console);
    ~ConsoleBuffer() override;
    ConsoleBuffer(const ConsoleBuffer&) = delete;
    ConsoleBuffer& operator=(const ConsoleBuffer&) = delete;

    // The Windows error code of the first write that failed, or 0.
    unsigned long Error() const { return error_; }

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

  private:
    bool Flush(bool all);

    void* handle_ = nullptr;
    bool console_ = false;
    std::function<bool(std::wstring_view)> showWide_;
    std::string pending_;
    unsigned long error_ = 0;
};

}  // namespace raravoz
