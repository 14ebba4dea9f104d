/*
 * Draws a DrawList on the CPU into a caller's buffer of premultiplied 32-bit pixels, alpha in the
 * top byte. Execute first makes all textures ready on its own thread, then splits the target into
 * horizontal bands, draws the first itself and leaves the others to waiting workers. Every band
 * walks the whole command list in order but writes only its own rows, so overlaps come out in list
 * order without locking pixels. SetTarget must come before Execute, which returns only when all
 * workers have finished with the list.
 */
#include "engine/sdl/SoftwareRasterizer.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

#include "engine/Log.h"
#include "engine/render/Textures.h"

namespace km {
namespace {

// c * k / 256 on all four channels at once; k in 0..256.
inline uint32_t Scale(uint32_t c, uint32_t k) {
    // Two channels share each multiplication, with eight spare bits above each. 255 * 256 still
    // fits in 16 bits, so neighbours do not mix as long as k is at most 256.
    uint32_t rb = (((c & 0x00FF00FFu) * k) >> 8) & 0x00FF00FFu;
    uint32_t ag = (((c >> 8) & 0x00FF00FFu) * k) & 0xFF00FF00u;
    return rb | ag;
}

inline uint32_t To256(uint32_t v) {
    // Makes full opacity an exact 256, so that multiplying and shifting by 8 leaves a value
    // unchanged: 255 becomes 256, 128 becomes 129, and values below 128 stay as they are.
    return v + (v >> 7);
}  // 0..255 -> 0..256

inline uint32_t Premultiply(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    // Alpha itself is stored unscaled. Red 255 at alpha 128 gives k = 129 and a stored red of 128,
    // so a colour channel does not exceed its alpha, which Blend depends on.
    uint32_t k = To256(a);
    return (uint32_t(a) << 24) | (((uint32_t(r) * k) >> 8) << 16) |
           (((uint32_t(g) * k) >> 8) << 8) | ((uint32_t(b) * k) >> 8);
}

inline uint32_t AddSaturate(uint32_t d, uint32_t s) {
    uint32_t out = 0;
    // Channels are added one by one because a plain sum would carry into the next: 200 + 100 has
    // to stop at 255.
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t v = ((d >> shift) & 0xFF) + ((s >> shift) & 0xFF);
        out |= std::min(v, 255u) << shift;
    }
    return out;
}

// Everything the span loop needs about one triangle.
struct Shade {
    const SoftwareRasterizer::Texture* texture = nullptr;
    BlendMode blend = BlendMode::Alpha;
    bool white = true;                                // tint is opaque white: texels pass unchanged
    uint32_t kr = 256, kg = 256, kb = 256, ka = 256;  // tint factors (premultiplied), 0..256
    uint32_t solid = 0;  // premultiplied tint, for untextured and silhouette
};

inline uint32_t Tint(const Shade& s, uint32_t t) {
    if (s.white) return t;
    // The colour factors already contain the tint's alpha, so a premultiplied texel stays
    // premultiplied after one multiplication per channel.
    uint32_t a = ((t >> 24) * s.ka) >> 8;
    uint32_t r = (((t >> 16) & 0xFF) * s.kr) >> 8;
    uint32_t g = (((t >> 8) & 0xFF) * s.kg) >> 8;
    uint32_t b = ((t & 0xFF) * s.kb) >> 8;
    return (a << 24) | (r << 16) | (g << 8) | b;
}

inline void Blend(uint32_t& d, uint32_t s, BlendMode mode) {
    uint32_t sa = s >> 24;
    if (mode == BlendMode::Additive) {
        // Only colour is added; the target keeps its own alpha.
        d = AddSaturate(d, s & 0x00FFFFFFu) | (d & 0xFF000000u);
        return;
    }
    if (sa == 255) {
        d = s;
        return;
    }
    // The sum cannot carry between channels because s is premultiplied. Half-transparent white
    // over white is 128 plus 255 * 127 / 256 = 126, so 254.
    d = s + Scale(d, 256 - To256(sa));
}

struct Vtx {
    float x, y, u, v;
    uint32_t r, g, b, a;
};

void DrawTriangle(const Vtx& a, const Vtx& b, const Vtx& c, const Shade& sh, uint32_t* target,
                  int pitchPixels, int clipX0, int clipY0, int clipX1, int clipY1) {
    // Twice the signed area. Either sign is accepted, so both windings are drawn; only triangles
    // with next to no area are left out, which also protects the division below.
    float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    if (std::fabs(area) < 1e-6f) return;
    float minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
    // A row belongs to the triangle when its centre lies in [minY, maxY). From 1.2 to 3.5 that is
    // rows 1 and 2; row 3 has its centre at 3.5 and goes to whatever starts there, so triangles
    // meeting at a horizontal edge do not both blend a row.
    int row0 = std::max(clipY0, static_cast<int>(std::ceil(minY - 0.5f)));
    int row1 = std::min(clipY1, static_cast<int>(std::ceil(maxY - 0.5f)));
    if (row0 >= row1) return;

    const SoftwareRasterizer::Texture* tex = sh.texture;
    float dudx = 0, dudy = 0, dvdx = 0, dvdy = 0;
    if (tex) {
        float inv = 1.0f / area;
        // Change of u and v per pixel to the right and per row down, constant over the triangle.
        // With u = 0, 1, 0 at (0,0), (100,0), (0,100), area is 10000 and dudx is 0.01. Dividing by
        // the signed area makes this right for both windings.
        dudx = ((b.u - a.u) * (c.y - a.y) - (c.u - a.u) * (b.y - a.y)) * inv;
        dudy = ((c.u - a.u) * (b.x - a.x) - (b.u - a.u) * (c.x - a.x)) * inv;
        dvdx = ((b.v - a.v) * (c.y - a.y) - (c.v - a.v) * (b.y - a.y)) * inv;
        dvdy = ((c.v - a.v) * (b.x - a.x) - (b.v - a.v) * (c.x - a.x)) * inv;
    }
    const Vtx* e[3][2] = {{&a, &b}, {&b, &c}, {&c, &a}};
    const float tw = tex ? static_cast<float>(tex->width) : 0,
                th = tex ? static_cast<float>(tex->height) : 0;
    const int maxTx = tex ? tex->width - 1 : 0, maxTy = tex ? tex->height - 1 : 0;

    for (int row = row0; row < row1; ++row) {
        float yc = static_cast<float>(row) + 0.5f;
        float xs[2];
        int n = 0;
        for (auto& edge : e) {
            const Vtx* p = edge[0];
            const Vtx* q = edge[1];
            // A horizontal edge has no single crossing and would divide by zero; the other two
            // edges bound the row.
            if (p->y == q->y) continue;
            float lo = std::min(p->y, q->y), hi = std::max(p->y, q->y);
            // The upper end is excluded, so a corner exactly on the row's centre is not counted
            // for both the edge ending there and the one starting there.
            if (yc < lo || yc >= hi) continue;
            if (n < 2) xs[n++] = p->x + (yc - p->y) * (q->x - p->x) / (q->y - p->y);
        }
        if (n < 2) continue;
        // The crossings come in edge order, not from left to right.
        if (xs[0] > xs[1]) std::swap(xs[0], xs[1]);
        int x0 = std::max(clipX0, static_cast<int>(std::ceil(xs[0] - 0.5f)));
        int x1 = std::min(clipX1, static_cast<int>(std::ceil(xs[1] - 0.5f)));
        if (x0 >= x1) continue;
        uint32_t* dst = target + static_cast<ptrdiff_t>(row) * pitchPixels;
        if (!tex) {
            uint32_t s = sh.solid;
            for (int x = x0; x < x1; ++x) Blend(dst[x], s, sh.blend);
            continue;
        }
        float px = static_cast<float>(x0) + 0.5f;
        // Worked out from corner a at the first visible pixel's centre for each row, so cutting
        // the picture into bands does not shift the texels.
        float u = a.u + dudx * (px - a.x) + dudy * (yc - a.y);
        float v = a.v + dvdx * (px - a.x) + dvdy * (yc - a.y);
        const uint32_t* texels = tex->texels.data();
        for (int x = x0; x < x1; ++x, u += dudx, v += dvdx) {
            // Takes the nearest texel. The clamp matters at the far edge: u = 1 on a texture 64
            // wide gives 64, which becomes 63.
            int tx = std::clamp(static_cast<int>(u * tw), 0, maxTx);
            int ty = std::clamp(static_cast<int>(v * th), 0, maxTy);
            uint32_t t = texels[ty * tex->width + tx];
            // Texels are premultiplied, so alpha 0 means no colour either and there is nothing to
            // add in any mode.
            if (!(t >> 24)) continue;
            // A silhouette uses only the texel's alpha, as a mask over the solid tint.
            uint32_t s =
                sh.blend == BlendMode::Silhouette ? Scale(sh.solid, To256(t >> 24)) : Tint(sh, t);
            if (!(s >> 24) && sh.blend != BlendMode::Additive) continue;
            Blend(dst[x], s, sh.blend);
        }
    }
}

SoftwareRasterizer::Texture Half(const SoftwareRasterizer::Texture& src) {
    SoftwareRasterizer::Texture out;
    out.width = std::max(1, src.width / 2);
    out.height = std::max(1, src.height / 2);
    out.texels.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            // Texels are already premultiplied, so the four channels can be averaged alike and no
            // division by alpha is needed. The clamp below repeats the only texel of a side of 1.
            uint32_t sum[4] = {0, 0, 0, 0};
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    int sx = std::min(src.width - 1, x * 2 + dx),
                        sy = std::min(src.height - 1, y * 2 + dy);
                    uint32_t t =
                        src.texels[static_cast<size_t>(sy) * static_cast<size_t>(src.width) +
                                   static_cast<size_t>(sx)];
                    for (int k = 0; k < 4; ++k) sum[k] += (t >> (k * 8)) & 0xFF;
                }
            uint32_t t = 0;
            for (int k = 0; k < 4; ++k) t |= ((sum[k] + 2) / 4) << (k * 8);
            out.texels[static_cast<size_t>(y) * static_cast<size_t>(out.width) +
                       static_cast<size_t>(x)] = t;
        }
    return out;
}

// Reports the decode's time to the start-up statistics however it ends.
struct DecodeTimer {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    ~DecodeTimer() {
        Textures::NoteDecode(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
};

// Returns false and leaves out untouched when the file cannot be decoded or converted.
bool LoadFile(const std::filesystem::path& file, SoftwareRasterizer::Texture& out) {
    SDL_Surface* loaded = IMG_Load(file.c_str());
    if (!loaded) {
        Log::Warning("cannot decode " + file.string() + ": " + IMG_GetError());
        return false;
    }
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!s) return false;
    out.width = s->w;
    out.height = s->h;
    out.texels.resize(static_cast<size_t>(s->w) * static_cast<size_t>(s->h));
    for (int y = 0; y < s->h; ++y) {
        // Surface rows may be padded, so each one is found through the pitch, while the texels are
        // packed without gaps.
        const uint8_t* p = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < s->w; ++x, p += 4)
            out.texels[static_cast<size_t>(y) * static_cast<size_t>(s->w) +
                       static_cast<size_t>(x)] = Premultiply(p[0], p[1], p[2], p[3]);
    }
    SDL_FreeSurface(s);
    return true;
}

}  // namespace

SoftwareRasterizer::SoftwareRasterizer(int threads) {
    if (threads <= 0)
        threads = static_cast<int>(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
    // The thread calling Execute draws a band too, so there is one worker fewer than there are
    // bands; with one thread none is started.
    bands_ = threads;
    generation_ = Textures::generation();
    // The PNG loader initialises itself on first use; here, not on a decoding thread.
    IMG_Init(IMG_INIT_PNG);
    for (int i = 1; i < bands_; ++i) workers_.emplace_back([this, i] { Worker(i); });
}

SoftwareRasterizer::~SoftwareRasterizer() {
    {
        // Set under the mutex so that a worker between testing its condition and going to sleep
        // cannot miss the wake-up.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    start_.notify_all();
    for (auto& t : workers_) t.join();
}

void SoftwareRasterizer::SetTarget(uint32_t* pixels, int width, int height, int pitch) {
    // The buffer stays the caller's and has to last through Execute. The pitch is in bytes.
    // Workers read these fields without a lock while drawing, so they may change only between
    // frames.
    target_ = pixels;
    width_ = width;
    height_ = height;
    pitch_ = pitch;
}

void SoftwareRasterizer::DropTextures() {
    textures_.clear();
}

const SoftwareRasterizer::Texture* SoftwareRasterizer::Prepare(int id, uint8_t mip) {
    const TextureInfo* info = Textures::Get(id);
    if (!info) return nullptr;
    bool memory = info->file.empty();
    if (memory) mip = 0;
    auto key = std::make_pair(id, static_cast<int>(mip));
    auto it = textures_.find(key);
    // Width 0 marks a texture that failed to load. It is kept as an entry, so the file is not
    // decoded again for each command, and callers get null.
    if (it != textures_.end() && (!memory || it->second.version == info->version))
        return it->second.width > 0 ? &it->second : nullptr;
    Texture t;
    t.version = info->version;
    if (memory) {
        t.width = info->width;
        t.height = info->height;
        t.texels.resize(static_cast<size_t>(t.width) * static_cast<size_t>(t.height));
        const uint8_t* p = info->pixels.data();
        for (size_t i = 0; i < t.texels.size(); ++i, p += 4)
            t.texels[i] = Premultiply(p[0], p[1], p[2], p[3]);
    } else if (mip > 0) {
        // Each level is halved from the one above it and cached on the way: level 2 makes levels 0
        // and 1 first. When a side has reached 1 the finer level is copied as it is.
        const Texture* finer = Prepare(id, static_cast<uint8_t>(mip - 1));
        if (finer && finer->width > 1 && finer->height > 1)
            t = Half(*finer);
        else if (finer)
            t = *finer;
        t.version = info->version;
    } else {
        DecodeTimer timer;
        if (!LoadFile(info->file, t)) t = {};
        t.version = info->version;
    }
    // Execute holds on to these pointers while further calls add entries, so the container must
    // not move its elements when it grows.
    Texture& slot = textures_[key];
    slot = std::move(t);
    return slot.width > 0 ? &slot : nullptr;
}

void SoftwareRasterizer::DecodeNewFiles(const std::vector<DrawCommand>& commands) {
    std::vector<int> ids;
    for (const DrawCommand& cmd : commands) {
        const TextureInfo* info = cmd.texture ? Textures::Get(cmd.texture) : nullptr;
        // Only level 0 is looked for and decoded here; Prepare derives the smaller levels from it
        // afterwards.
        if (!info || info->file.empty() || textures_.count({cmd.texture, 0})) continue;
        if (std::find(ids.begin(), ids.end(), cmd.texture) == ids.end()) ids.push_back(cmd.texture);
    }
    // One new file (a sprite coming into view) is decoded where it is drawn; a screenful of them
    // (the first frame, a new location) on as many threads as the bands.
    if (ids.size() < 2) return;
    DecodeTimer timer;
    std::vector<Texture> decoded(ids.size());
    std::atomic<size_t> next = 0;
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < ids.size();) {
            const TextureInfo* info = Textures::Get(ids[i]);
            // Each thread writes only the slots it claimed. A failed file becomes an empty
            // texture, which is stored as well and so not tried again.
            if (!LoadFile(info->file, decoded[i])) decoded[i] = {};
            decoded[i].version = info->version;
        }
    };
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < std::min<size_t>(static_cast<size_t>(bands_), ids.size()); ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread& t : helpers) t.join();
    for (size_t i = 0; i < ids.size(); ++i) textures_[{ids[i], 0}] = std::move(decoded[i]);
}

void SoftwareRasterizer::Execute(const DrawList& list) {
    if (!target_) return;
    if (generation_ != Textures::generation()) {
        // Clearing also invalidates the pointers in commandTextures_, which is why this happens
        // before they are filled again.
        DropTextures();
        generation_ = Textures::generation();
    }
    // Textures are made ready here; the bands only read them.
    const auto& commands = list.commands();
    DecodeNewFiles(commands);
    // Runs parallel to the command list, so DrawBand finds a command's texture by its index. Null
    // stands for no texture, or for one that could not be made ready.
    commandTextures_.assign(commands.size(), nullptr);
    drawCalls_ = 0;
    for (size_t i = 0; i < commands.size(); ++i) {
        if (commands[i].kind == DrawCommand::Kind::Triangles && commands[i].texture)
            commandTextures_[i] = Prepare(commands[i].texture, commands[i].mip);
        ++drawCalls_;
    }
    // This number only decides whether threads are worth waking: below 96 rows the caller draws
    // everything. The split itself uses bands_.
    int bands = std::clamp(height_ / 48, 1, bands_);
    if (bands <= 1 || workers_.empty()) {
        DrawBand(list, 0, height_);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        frame_ = &list;
        // Every worker is counted, including those whose band turns out empty, since each of them
        // reports back.
        pending_ = static_cast<int>(workers_.size());
        ++frameNumber_;
    }
    start_.notify_all();
    // Rounded up so that the bands cover all rows; Worker has to use the same formula. 100 rows in
    // 8 bands are 13 each, with 9 left for the last.
    int rows = (height_ + bands_ - 1) / bands_;
    DrawBand(list, 0, std::min(height_, rows));
    std::unique_lock<std::mutex> lock(mutex_);
    // The workers use the caller's list and pixels, so returning earlier would let the caller
    // change them during drawing.
    done_.wait(lock, [this] { return pending_ == 0; });
    frame_ = nullptr;
}

void SoftwareRasterizer::Worker(int index) {
    uint64_t seen = 0;
    for (;;) {
        const DrawList* list;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Comparing frame numbers rather than trusting the wake-up guards against spurious
            // ones and against drawing a frame twice. None is skipped, because Execute waits for
            // all workers before it can start another.
            start_.wait(lock, [&] { return stopping_ || frameNumber_ != seen; });
            if (stopping_) return;
            seen = frameNumber_;
            list = frame_;
        }
        int rows = (height_ + bands_ - 1) / bands_;
        // With many bands and few rows the last ones are empty: 96 rows in 64 bands are 2 each, so
        // workers 48 and up draw nothing.
        int begin = std::min(height_, rows * index), end = std::min(height_, rows * (index + 1));
        if (begin < end) DrawBand(*list, begin, end);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --pending_;
        }
        done_.notify_one();
    }
}

void SoftwareRasterizer::DrawBand(const DrawList& list, int rowBegin, int rowEnd) {
    const int pitchPixels = pitch_ / 4;
    const int h = height_;
    const auto& verts = list.vertices();
    const auto& indices = list.indices();
    const auto& commands = list.commands();
    auto toVtx = [h](const DrawVertex& d) {
        return Vtx{d.x, static_cast<float>(h) - d.y, d.u, d.v, d.r, d.g, d.b, d.a};
    };
    for (size_t ci = 0; ci < commands.size(); ++ci) {
        const DrawCommand& cmd = commands[ci];
        // The clip in rows from the top, cut to this band.
        int cx0 = 0, cx1 = width_, cy0 = rowBegin, cy1 = rowEnd;
        if (cmd.clip.width >= 0) {
            // Clip rectangles count y from the bottom. At height 960, one at y = 100 and 200 high
            // covers rows 660 to 859, of which only this band's share remains. A negative width
            // leaves the whole band.
            cx0 = std::max(cx0, cmd.clip.x);
            cx1 = std::min(cx1, cmd.clip.x + cmd.clip.width);
            cy0 = std::max(cy0, h - (cmd.clip.y + cmd.clip.height));
            cy1 = std::min(cy1, h - cmd.clip.y);
        }
        if (cx0 >= cx1 || cy0 >= cy1) continue;
        if (cmd.kind == DrawCommand::Kind::Clear) {
            auto b = [](float v) {
                return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
            };
            uint32_t c = (b(cmd.clearColor.a) << 24) | (b(cmd.clearColor.r) << 16) |
                         (b(cmd.clearColor.g) << 8) | b(cmd.clearColor.b);
            // Overwrites the pixels, alpha included, instead of blending.
            for (int y = cy0; y < cy1; ++y)
                std::fill(target_ + y * pitchPixels + cx0, target_ + y * pitchPixels + cx1, c);
            continue;
        }
        const Texture* tex = commandTextures_[ci];
        // A command whose texture is unavailable is skipped; going on would paint its triangles in
        // the plain tint.
        if (cmd.texture && !tex) continue;
        // Cuts the range to the indices there are, and the loop condition drops an incomplete last
        // triangle.
        uint32_t end = std::min<uint32_t>(cmd.firstIndex + cmd.indexCount,
                                          static_cast<uint32_t>(indices.size()));
        for (uint32_t i = cmd.firstIndex; i + 3 <= end; i += 3) {
            Vtx a = toVtx(verts[indices[i]]), b = toVtx(verts[indices[i + 1]]),
                c = toVtx(verts[indices[i + 2]]);
            // Every band sees every triangle, so those wholly above or below it are turned away
            // before the colour setup.
            if (std::max({a.y, b.y, c.y}) < static_cast<float>(cy0) ||
                std::min({a.y, b.y, c.y}) > static_cast<float>(cy1))
                continue;
            Shade sh;
            sh.texture = tex;
            sh.blend = cmd.blend;
            // One colour per triangle: the average of its corners (quads have one colour).
            uint32_t r = (a.r + b.r + c.r + 1) / 3, g = (a.g + b.g + c.g + 1) / 3,
                     bl = (a.b + b.b + c.b + 1) / 3, al = (a.a + b.a + c.a + 1) / 3;
            sh.white = r == 255 && g == 255 && bl == 255 && al == 255;
            uint32_t ka = To256(al);
            sh.ka = ka;
            // Folds alpha into the colour factor. Red 255 at alpha 128 gives 256 * 129 / 256 =
            // 129, and a texel channel of 200 then becomes 100.
            sh.kr = (To256(r) * ka) >> 8;
            sh.kg = (To256(g) * ka) >> 8;
            sh.kb = (To256(bl) * ka) >> 8;
            sh.solid = Premultiply(static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                                   static_cast<uint8_t>(bl), static_cast<uint8_t>(al));
            // Without a texture there is no alpha to cut a silhouette from, so the tint is blended
            // as an ordinary solid.
            if (!tex)
                sh.blend =
                    cmd.blend == BlendMode::Additive ? BlendMode::Additive : BlendMode::Alpha;
            DrawTriangle(a, b, c, sh, target_, pitchPixels, cx0, cy0, cx1, cy1);
        }
    }
}

}  // namespace km
