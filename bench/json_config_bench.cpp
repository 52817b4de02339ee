// Reading the server entry of a large harness file: `read_json_config` on a
// generated 5 MB file shaped like a coding agent's own state file (a map of
// projects, each with its history and settings, and the servers at the end),
// beside nlohmann's parse of the same text with comments ignored. The ratio of
// the two times is what matters.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "corvu/json_config.hpp"
#include "platform/read_file.hpp"

namespace {

namespace fs = std::filesystem;

std::string large_state_file() {
    std::string text = "{\n  \"numStartups\": 412,\n  \"theme\": \"dark\",\n  // kept by the user\n  \"projects\": {\n";
    for (int p = 0; text.size() < 5 * 1024 * 1024; ++p) {
        if (p > 0) text += ",\n";
        text += "    \"/home/user/src/project-" + std::to_string(p) + "\": {\n      \"allowedTools\": [],\n";
        text += "      \"history\": [\n";
        for (int h = 0; h < 12; ++h) {
            if (h > 0) text += ",\n";
            text += "        {\"display\": \"explain the failing test in module " + std::to_string(h) +
                    " and fix it \\u00e9\", \"pastedContents\": {}}";
        }
        text += "\n      ],\n      \"lastCost\": 0.4217,\n      \"hasTrustDialogAccepted\": true\n    }";
    }
    text +=
        "\n  },\n  \"mcpServers\": {\n    \"tessarin\": {\"type\": \"http\", \"url\": \"https://api.example/mcp\"}\n"
        "  }\n}\n";
    return text;
}

struct StateFile {
    fs::path path = fs::temp_directory_path() / ("json-config-bench-" + std::to_string(::getpid()) + ".json");
    StateFile() { std::ofstream(path, std::ios::binary) << large_state_file(); }
    ~StateFile() { fs::remove(path); }
};

const StateFile& state_file() {
    static const StateFile file;
    return file;
}

void read_json_config_5mb(benchmark::State& state) {
    const std::vector<std::string> key_path = {"mcpServers"};
    for (auto _ : state) benchmark::DoNotOptimize(corvu::read_json_config(state_file().path, key_path, "tessarin"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(state_file().path)));
}
BENCHMARK(read_json_config_5mb)->Unit(benchmark::kMillisecond);

void nlohmann_parse_5mb(benchmark::State& state) {
    for (auto _ : state) {
        const auto text = tessarin::platform::read_file(state_file().path);
        benchmark::DoNotOptimize(nlohmann::json::parse(*text, nullptr, false, true));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(state_file().path)));
}
BENCHMARK(nlohmann_parse_5mb)->Unit(benchmark::kMillisecond);

}  // namespace
