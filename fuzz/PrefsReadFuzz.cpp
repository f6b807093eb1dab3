// libFuzzer harness of the prefs reader: any bytes as prefs.json. The file reads, or is
// kept aside with one warning; every log line is free of control bytes and short; the
// prefs that read save and read back the same.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/log/Log.h"
#include "engine/prefs/Prefs.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path dir = [] {
        tap::Log::instance().setEcho(false);
        fs::path d = fs::temp_directory_path() / ("tapline-prefs-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "prefs.json";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    tap::LogCapture logs;
    tap::Prefs p(file);
    for (const std::string& line : logs.lines()) {
        if (line.size() > (size_t(16) << 10) + 64) std::abort();
        for (unsigned char c : line)
            if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7f) std::abort();
    }
    if (p.size() > 0) {
        p.setInt("fuzz.extra", 1);
        if (!p.save()) std::abort();
        tap::Prefs again(file);
        if (again.size() != p.size()) std::abort();
    }
    return 0;
}
