#include "app/RunWindow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/SaveHandler.h"

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/FrameStats.h"
#include "engine/Input.h"
#include "engine/Time.h"
#include "engine/headless/HeadlessBackend.h"
#include "engine/headless/OffscreenRenderer.h"
#include "engine/render/Textures.h"
#include "engine/sdl/SdlBackend.h"
#include "engine/sdl/SdlRenderer.h"

namespace km {
namespace {

// Empty when all of `bytes` reached `file`, else why not. The file is opened as it is named,
// links and devices included: writing where the player points is the job.
std::string WriteWhole(const std::filesystem::path& file, const std::vector<char>& bytes) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return std::strerror(errno);
    std::string error;
    for (size_t done = 0; done < bytes.size() && error.empty();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? std::strerror(errno) : "nothing was written";
            break;
        }
        done += static_cast<size_t>(n);
    }
    struct stat st {};
    if (error.empty() && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fsync(fd) != 0)
        error = std::strerror(errno);
    if (::close(fd) != 0 && error.empty()) error = std::strerror(errno);
    return error;
}

// The image library reports a full disk as success, so the PNG is made in a private folder
// of its own first and then copied to `file` with every write checked.
bool SavePngChecked(const OffscreenRenderer& offscreen, const std::filesystem::path& file) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/kettlemark-shot-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::fprintf(stderr, "kettlemark: cannot make a folder for the screenshot: %s\n",
                     std::strerror(errno));
        return false;
    }
    const std::filesystem::path folder = pattern, frame = folder / "frame.png";
    std::string error;
    if (!offscreen.SavePng(frame)) error = "the frame could not be encoded";
    std::vector<char> bytes;
    if (error.empty()) {
        std::FILE* in = std::fopen(frame.c_str(), "rb");
        if (!in) error = std::strerror(errno);
        char buf[65536];
        for (size_t n; in && (n = std::fread(buf, 1, sizeof buf, in)) > 0;)
            bytes.insert(bytes.end(), buf, buf + n);
        if (in && std::ferror(in)) error = "cannot read the encoded frame back";
        if (in) std::fclose(in);
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    if (error.empty()) error = WriteWhole(file, bytes);
    if (error.empty()) return true;
    std::fprintf(stderr, "kettlemark: cannot write the screenshot to %s: %s\n",
                 file.string().c_str(), error.c_str());
    return false;
}

}  // namespace

int RunWindow(const SceneBuilder& boot, const WindowSettings& settings) {
    SdlBackend::Options options;
    options.width = settings.width;
    options.height = settings.height;
    options.vsync = settings.vsync;
    std::unique_ptr<SdlBackend> backend = SdlBackend::Create(options);
    if (!backend) {
        std::fprintf(stderr,
                     "kettlemark: cannot open the game window (no display?); try --headless\n");
        return 1;
    }
    // The art decodes on worker threads while the content finishes loading; started before the
    // window, its threads would slow the window's own start.
    SdlRenderer::DecodeAhead(Application::dataFolder() / "art");
    Engine engine(std::move(backend));
    if (!boot(engine.scene())) return 1;
    // The first frame decodes what the first screen draws; the statistics keep the decoding
    // apart from the rest of the frame up to its present.
    auto start = std::chrono::steady_clock::now();
    double decodedBefore = Textures::decodeSeconds();
    engine.Frame();
    FrameStats::Get().MarkFirstFrame();
    double frame = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double decoded = Textures::decodeSeconds() - decodedBefore;
    FrameStats::Get().AddStartupPhase("textures", decoded);
    FrameStats::Get().AddStartupPhase("first present", frame - decoded);
    engine.RunUntilQuit();
    return 0;
}

int RunScreenshot(const SceneBuilder& boot, const std::filesystem::path& file, double atSeconds,
                  int width, int height, const std::vector<ScriptedTap>& taps) {
    if (width <= 0 || height <= 0) return 2;
    // A screenshot looks at the player's save without playing on it.
    SaveHandler::SetReadOnly(true);
    OffscreenRenderer offscreen(width, height);
    if (!offscreen.ok()) return 1;
    auto backend = std::make_unique<HeadlessBackend>(1.0 / 60.0);
    Engine engine(std::move(backend));
    if (!boot(engine.scene())) return 1;
    // Layout reads the screen size from the first frame on, as it would in the window. This
    // first drawing decodes what the first screen shows.
    auto start = std::chrono::steady_clock::now();
    double decodedBefore = Textures::decodeSeconds();
    offscreen.Render(engine.scene());
    FrameStats::Get().MarkFirstFrame();
    double frame = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double decoded = Textures::decodeSeconds() - decodedBefore;
    FrameStats::Get().AddStartupPhase("textures", decoded);
    FrameStats::Get().AddStartupPhase("first frame", frame - decoded);
    size_t nextTap = 0;
    const ScriptedTap* down = nullptr;
    do {
        if (down) {
            Input::PointerUp(0, {down->x, static_cast<float>(height) - down->y});
            down = nullptr;
        } else if (nextTap < taps.size() &&
                   Time::unscaledTimeAsDouble() + 1e-9 >= taps[nextTap].at) {
            down = &taps[nextTap++];
            // The tap is given as a point of the PNG, the input layer counts from the bottom.
            Input::PointerDown(0, {down->x, static_cast<float>(height) - down->y});
        }
        engine.Frame();
    } while (!engine.hasQuit() && Time::unscaledTimeAsDouble() + 1e-9 < atSeconds);
    if (engine.hasQuit()) {
        std::fprintf(stderr, "kettlemark: the game quit before the screenshot was taken\n");
        return 1;
    }
    offscreen.Render(engine.scene());
    bool saved = SavePngChecked(offscreen, file);
    engine.Quit();
    return saved ? 0 : 1;
}

}  // namespace km
