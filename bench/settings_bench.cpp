// Restoring the main window's eight entries from a settings file that has grown (entries of
// other programs, a damaged tail), at sizes ten times apart, with the complexity Google
// Benchmark fits to them: the restore should cost in proportion to the file, so the time per
// byte stays flat and the fitted order is N, not N^2.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/qt/ini_settings_store.h"

namespace {

const char* const kKeys[] = {"P", "ChOp", "Op3", "Check1", "Text1", "Op0", "Op1", "Op2"};

std::string folder() {
    static const std::string path = [] {
        std::string pattern = "/tmp/grab-settings-bench-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        std::filesystem::create_directories(pattern + "/Vorlik");
        return pattern;
    }();
    return path;
}

// About bytes of entries in one section, then the main window's section.
void writeSettings(std::size_t bytes) {
    std::ofstream out(folder() + "/Vorlik/Vorlik_grab.ini", std::ios::binary | std::ios::trunc);
    out << "[Other]\n";
    for (std::size_t written = 0, i = 0; written < bytes; ++i) {
        const std::string line =
            "key" + std::to_string(i) + "=\"value, " + std::to_string(i) + "\"\n";
        out << line;
        written += line.size();
    }
    out << "[Form1]\nP=/home/me/\nChOp=1\nText1=200\nOp0=true\n";
}

void BM_RestoreFormEntries(benchmark::State& state) {
    writeSettings(static_cast<std::size_t>(state.range(0)));
    qt::IniSettingsStore store(folder());
    for (auto _ : state) {
        settings::SettingsBatch batch(store, "Vorlik_grab");
        for (const char* key : kKeys)
            benchmark::DoNotOptimize(store.get("Vorlik_grab", "Form1", key));
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_RestoreFormEntries)->Arg(64 << 10)->Arg(640 << 10)->Arg(6400 << 10)->Complexity();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(folder());
    return 0;
}
