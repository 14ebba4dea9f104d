/*
 * Turns the command line into rendered WAV files or printed sound levels. RunCli picks the mode
 * from the number of arguments and the first of them. Build makes one sound: it loads the recipe,
 * renders and encodes it in memory, then hands the bytes to WriteIfChanged. BuildAll runs Build
 * over the sorted recipes of a folder, while PrintStats measures the rendered sound and writes no
 * file. A problem with one recipe is caught and reported to `err` at that recipe, so the rest of a
 * batch still runs and the failure shows in the exit code.
 */
#include "cli.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

#include "recipe.h"
#include "render.h"

namespace kettlemark::synth {

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: kettlemark-synth RECIPE.json OUT.wav\n"
    "       kettlemark-synth --all RECIPES_DIR OUT_DIR\n"
    "       kettlemark-synth --stats RECIPE.json...\n"
    "Renders sound recipes to 16-bit mono 44100 Hz WAV files. --all renders every *.json in\n"
    "RECIPES_DIR to OUT_DIR/<name>.wav, rewriting only the files whose sound changed.\n"
    "--stats renders without writing and prints each sound's length and levels.\n";

// kUnchanged is a success as well: BuildAll uses the difference only to count rewritten files, and
// RunCli only asks whether the result is kFailed.
enum class Outcome { kFailed, kUnchanged, kWritten };

// Sounds are looked up by name from the game's content, so names stay plain identifiers.
bool IsSoundName(const std::string& name) {
    // The empty test is needed because all_of is true for an empty range. A dot is refused too, so
    // "boss.hit.json", whose stem is "boss.hit", is no sound name.
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        // The game names some sounds in camel case ("UpgradeButtonClick"), so letters of
        // both cases are names; anything that could reach outside the folder is not.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-';
    });
}

void Report(std::ostream& err, const fs::path& file, const std::string& problem) {
    err << file.string() << ": " << problem << "\n";
}

// The whole WAV is built in memory before the output is touched, so a recipe that fails to load or
// render leaves an earlier WAV as it was.
Outcome Build(const fs::path& recipeFile, const fs::path& wavFile, std::ostream& err) {
    std::vector<std::uint8_t> wav;
    try {
        wav = EncodeWav(ToPcm16(Render(LoadRecipe(recipeFile))));
    } catch (const RecipeError& e) {
        // RecipeError is itself a std::exception, so its handler must come first to keep its
        // message free of the "cannot render" prefix.
        Report(err, recipeFile, e.what());
        return Outcome::kFailed;
    } catch (const std::exception& e) {
        Report(err, recipeFile, std::string("cannot render: ") + e.what());
        return Outcome::kFailed;
    }
    try {
        return WriteIfChanged(wavFile, wav) ? Outcome::kWritten : Outcome::kUnchanged;
    } catch (const std::exception& e) {
        Report(err, recipeFile, "cannot write " + wavFile.string() + ": " + e.what());
        return Outcome::kFailed;
    }
}

int BuildAll(const fs::path& recipesDir, const fs::path& outDir, std::ostream& out,
             std::ostream& err) {
    std::error_code ec;
    if (!fs::is_directory(recipesDir, ec)) {
        err << "kettlemark-synth: " << recipesDir.string() << " is not a directory\n";
        return 1;
    }
    std::vector<fs::path> recipes;
    // With the error_code forms, a failure to open or step through the folder ends the loop
    // instead of throwing, and the check below reports it.
    for (fs::directory_iterator it(recipesDir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".json" && it->is_regular_file(ec)) {
            recipes.push_back(it->path());
        }
    }
    if (ec) {
        err << "kettlemark-synth: cannot list " << recipesDir.string() << ": " << ec.message()
            << "\n";
        return 1;
    }
    if (recipes.empty()) {
        err << "kettlemark-synth: no *.json recipes in " << recipesDir.string() << "\n";
        return 1;
    }
    // Directory order is unspecified; sorting keeps the order of work and messages the same from
    // run to run.
    std::sort(recipes.begin(), recipes.end());

    int failed = 0;
    int written = 0;
    for (const fs::path& recipe : recipes) {
        const std::string name = recipe.stem().string();
        if (!IsSoundName(name)) {
            Report(err, recipe,
                   "a sound's name (its file name) uses only letters, digits, '_' and '-', got \"" + name +
                       "\"");
            ++failed;
            continue;
        }
        switch (Build(recipe, outDir / (name + ".wav"), err)) {
            case Outcome::kFailed:
                ++failed;
                break;
            case Outcome::kWritten:
                ++written;
                break;
            case Outcome::kUnchanged:
                break;
        }
    }
    if (failed > 0) {
        err << "kettlemark-synth: " << failed << " of " << recipes.size() << " recipes failed\n";
        return 1;
    }
    out << "kettlemark-synth: " << recipes.size() << " sounds in " << outDir.string() << " ("
        << written << " rewritten)\n";
    return 0;
}

// Full scale, 1.0, gives 0.0 and half of it, 0.5, gives -6.0. Zero has no finite logarithm, so
// silence gets a fixed text, six characters wide like the numbers, to keep the columns aligned.
std::string Decibels(double level) {
    char text[32];
    if (level <= 0.0) return "  -inf";
    std::snprintf(text, sizeof text, "%6.1f", 20.0 * std::log10(level));
    return text;
}

int PrintStats(const std::vector<std::string>& files, std::ostream& out, std::ostream& err) {
    int failed = 0;
    for (const std::string& file : files) {
        try {
            const Recipe recipe = LoadRecipe(file);
            // The levels are those of Render's output, before ToPcm16 turns it into 16-bit
            // samples.
            const Stats stats = Measure(Render(recipe));
            char line[160];
            std::snprintf(line, sizeof line, "%-16s %7.3f s  peak %s dBFS  rms %s dBFS",
                          recipe.name.c_str(), stats.seconds, Decibels(stats.peak).c_str(),
                          Decibels(stats.rms).c_str());
            out << line;
            if (recipe.loop) {
                std::snprintf(line, sizeof line, "  loop seam %.4f", stats.seam);
                out << line;
            }
            out << "\n";
        } catch (const std::exception& e) {
            Report(err, file, e.what());
            ++failed;
        }
    }
    return failed > 0 ? 1 : 0;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        out << kUsage;
        return 0;
    }
    if (args.size() == 3 && args[0] == "--all") return BuildAll(args[1], args[2], out, err);
    if (args.size() >= 2 && args[0] == "--stats") {
        return PrintStats(std::vector<std::string>(args.begin() + 1, args.end()), out, err);
    }
    // The "--" test sends a mistyped option, or "--all" with one folder missing, to the usage text
    // instead of opening it as a recipe.
    if (args.size() == 2 && !args[0].starts_with("--")) {
        return Build(args[0], args[1], err) == Outcome::kFailed ? 1 : 0;
    }
    err << kUsage;
    return 2;
}

}  // namespace kettlemark::synth
