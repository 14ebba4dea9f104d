#include "engine/sdl/SdlRenderer.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <thread>

#include "engine/Log.h"
#include "engine/render/Textures.h"

namespace km {
namespace {

// Takes over the surface it is given: the result is either that same surface or a converted copy
// with the original freed, so the caller has one surface to free. Null passes through, which lets
// IMG_Load be wrapped directly.
SDL_Surface* ToRgba(SDL_Surface* s) {
    if (!s) return nullptr;
    if (s->format->format == SDL_PIXELFORMAT_RGBA32) return s;
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    return c;
}

// Halves a surface with a 2x2 box filter on premultiplied colour, so transparent edges do
// not bleed dark fringes into the copy.
SDL_Surface* Half(SDL_Surface* src) {
    // An odd last row or column is dropped (5 wide becomes 2), while a side of 1 stays 1 and the
    // clamp below reads its single texel twice.
    int w = std::max(1, src->w / 2), h = std::max(1, src->h / 2);
    SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!dst) return nullptr;
    for (int y = 0; y < h; ++y) {
        uint8_t* out = static_cast<uint8_t*>(dst->pixels) + y * dst->pitch;
        for (int x = 0; x < w; ++x) {
            uint32_t r = 0, g = 0, b = 0, a = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    int sx = std::min(src->w - 1, x * 2 + dx),
                        sy = std::min(src->h - 1, y * 2 + dy);
                    const uint8_t* p =
                        static_cast<const uint8_t*>(src->pixels) + sy * src->pitch + sx * 4;
                    r += p[0] * p[3];
                    g += p[1] * p[3];
                    b += p[2] * p[3];
                    a += p[3];
                }
            // Alpha is a rounded average and colour is weighted by alpha. One opaque red texel
            // among three clear ones gives a = 255 and r = 65025, hence alpha 64 and red still
            // 255. A block with a = 0 would divide by zero, so its colour is set to 0.
            out[x * 4 + 3] = static_cast<uint8_t>((a + 2) / 4);
            out[x * 4 + 0] = a ? static_cast<uint8_t>(r / a) : 0;
            out[x * 4 + 1] = a ? static_cast<uint8_t>(g / a) : 0;
            out[x * 4 + 2] = a ? static_cast<uint8_t>(b / a) : 0;
        }
    }
    return dst;
}

// A texture's pixels ready to upload: reduced to its mip level, whitened for a silhouette, in
// `format`. Leaves `source` alone and touches no renderer state, so it may run on any thread.
// Gives back `source` itself when nothing needs changing, which the caller then must not free.
SDL_Surface* BuildSurface(SDL_Surface* source, int mip, bool silhouette, Uint32 format) {
    SDL_Surface* surface = source;
    bool own = false;
    for (int level = 0; surface && level < mip && surface->w > 1 && surface->h > 1; ++level) {
        SDL_Surface* half = Half(surface);
        if (own) SDL_FreeSurface(surface);
        surface = half;
        own = true;
    }
    if (!surface) return nullptr;
    if (silhouette) {
        SDL_Surface* copy = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
        if (own) SDL_FreeSurface(surface);
        surface = copy;
        own = true;
        if (!surface) return nullptr;
        for (int y = 0; y < surface->h; ++y) {
            uint8_t* row = static_cast<uint8_t*>(surface->pixels) + y * surface->pitch;
            for (int x = 0; x < surface->w; ++x) row[x * 4] = row[x * 4 + 1] = row[x * 4 + 2] = 255;
        }
    }
    if (surface->format->format == format) return surface;
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, format, 0);
    if (own) SDL_FreeSurface(surface);
    return converted;
}

// Files being decoded before any renderer asks for them. The map is filled before the
// workers start and never changes after, so lookups need no lock; each surface is handed out
// once. A file the first frame asks for before a worker has begun it is decoded there and
// then, not waited for behind the rest of the art.
struct Ahead {
    enum State : int { Queued, Decoding, Claimed };
    std::filesystem::path file;
    uintmax_t bytes = 0;
    std::promise<SDL_Surface*> promise;  // set only by the worker that took it (Decoding)
    std::shared_future<SDL_Surface*> ready = promise.get_future().share();
    std::atomic<int> state = Queued;
    std::atomic<bool> taken = false;
};
struct AheadCache {
    // Filled by the lister before it sets `listed` and never changed after, so lookups that
    // see `listed` need no lock; until then a renderer decodes what it needs itself.
    std::map<std::filesystem::path, std::unique_ptr<Ahead>> byFile;
    std::atomic<bool> listed = false;
    // The files in the order the workers take them, and the next one to take.
    std::shared_ptr<std::vector<Ahead*>> jobs = std::make_shared<std::vector<Ahead*>>();
    std::shared_ptr<std::atomic<size_t>> next = std::make_shared<std::atomic<size_t>>(0);
    std::thread lister;  // walks the folder and starts the workers
    std::vector<std::thread> workers;
    ~AheadCache() {
        if (lister.joinable()) lister.join();
        // A game that quits early does not wait for the rest of the art.
        next->store(jobs->size());
        for (std::thread& t : workers) t.join();
        for (auto& [file, a] : byFile)
            if (!a->taken && a->state == Ahead::Decoding) SDL_FreeSurface(a->ready.get());
    }
};
AheadCache& TheAheadCache() {
    static AheadCache cache;
    return cache;
}

SDL_Surface* DecodeFile(const std::filesystem::path& file) {
    AheadCache& cache = TheAheadCache();
    auto& ahead = cache.byFile;
    auto it = cache.listed.load(std::memory_order_acquire) ? ahead.find(file) : ahead.end();
    if (it != ahead.end() && !it->second->taken.exchange(true)) {
        int queued = Ahead::Queued;
        if (!it->second->state.compare_exchange_strong(queued, Ahead::Claimed))
            if (SDL_Surface* s = it->second->ready.get()) return s;
    }
    SDL_Surface* s = ToRgba(IMG_Load(file.c_str()));
    if (!s) Log::Warning("cannot decode " + file.string() + ": " + IMG_GetError());
    return s;
}

// Runs job(0) .. job(count - 1) on up to eight threads, this one among them.
void ParallelFor(size_t count, const std::function<void(size_t)>& job) {
    // hardware_concurrency may return 0, hence the max. Three jobs on a 16-core machine use three
    // threads: two helpers and the caller.
    size_t threads =
        std::min<size_t>({count, 8, std::max(1u, std::thread::hardware_concurrency())});
    std::atomic<size_t> next = 0;
    auto work = [&] {
        // Each index is claimed by one thread, in no fixed order, so a job may write to its own
        // slot without a lock. Other shared data it may only read.
        for (size_t i; (i = next.fetch_add(1)) < count;) job(i);
    };
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
    for (std::thread& t : helpers) t.join();
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

void SdlRenderer::DecodeAhead(const std::filesystem::path& folder) {
    AheadCache& cache = TheAheadCache();
    if (cache.lister.joinable() || cache.listed) return;
    IMG_Init(IMG_INIT_PNG);
    // The walk of the folder (several hundred files, each one's size) is off the main
    // thread too, which meanwhile builds the first scene.
    cache.lister = std::thread([&cache, folder] {
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file(ec) && it->path().extension() == ".png") {
                auto a = std::make_unique<Ahead>();
                a->file = it->path();
                a->bytes = it->file_size(ec);
                cache.byFile.emplace(a->file, std::move(a));
            }
        for (auto& [file, a] : cache.byFile) cache.jobs->push_back(a.get());
        // The largest files first: a big picture the first frame needs (a workshop's
        // backdrop) is then under way when the frame asks for it, while the small ones it
        // would wait behind are quick for the frame to decode itself.
        std::stable_sort(cache.jobs->begin(), cache.jobs->end(),
                         [](const Ahead* x, const Ahead* y) { return x->bytes > y->bytes; });
        cache.listed.store(true, std::memory_order_release);
        size_t threads = std::min<size_t>(8, std::max(1u, std::thread::hardware_concurrency()));
        for (size_t t = 0; t < threads && !cache.jobs->empty(); ++t)
            cache.workers.emplace_back([jobs = cache.jobs, next = cache.next] {
                for (size_t i; (i = next->fetch_add(1)) < jobs->size();) {
                    Ahead* a = (*jobs)[i];
                    int queued = Ahead::Queued;
                    if (!a->state.compare_exchange_strong(queued, Ahead::Decoding)) continue;
                    SDL_Surface* s = ToRgba(IMG_Load(a->file.c_str()));
                    a->promise.set_value(s);  // null: the renderer decodes it again and says why
                }
            });
    });
}

SdlRenderer::SdlRenderer(SDL_Renderer* renderer) : renderer_(renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) == 0)
        software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    generation_ = Textures::generation();
    // The software renderer blends fastest from its screen's own format, so textures are
    // converted to it once; a GPU takes the decoded RGBA as it is, which spares the first
    // frame a copy of every texture it shows (its glyph atlases among them).
    textureFormat_ = SDL_PIXELFORMAT_ARGB8888;
    if (!software_)
        for (Uint32 i = 0; i < info.num_texture_formats; ++i)
            if (info.texture_formats[i] == SDL_PIXELFORMAT_RGBA32)
                textureFormat_ = SDL_PIXELFORMAT_RGBA32;
    // The PNG loader initialises itself on first use; doing it here keeps that first use off
    // the decoding threads.
    IMG_Init(IMG_INIT_PNG);
}

SdlRenderer::~SdlRenderer() {
    DropTextures();
}

void SdlRenderer::DropTextures() {
    // Textures belong to the SDL_Renderer, which therefore has to outlive this object or at least
    // this call.
    for (auto& [k, e] : textures_)
        if (e.texture) SDL_DestroyTexture(e.texture);
    textures_.clear();
    for (auto& [k, s] : sources_)
        if (s) SDL_FreeSurface(s);
    sources_.clear();
}

SDL_Surface* SdlRenderer::SourceSurface(int id) {
    auto it = sources_.find(id);
    // The map keeps ownership, so callers must not free the result. A null from a failed decode is
    // remembered too, and the file is not tried again until DropTextures.
    if (it != sources_.end()) return it->second;
    const TextureInfo* info = Textures::Get(id);
    SDL_Surface* s = nullptr;
    if (info && !info->file.empty()) {
        auto start = std::chrono::steady_clock::now();
        s = DecodeFile(info->file);
        Textures::NoteDecode(SecondsSince(start));
    }
    sources_[id] = s;
    return s;
}

SDL_Texture* SdlRenderer::TextureFor(int id, uint8_t mip, bool silhouette) {
    const TextureInfo* info = Textures::Get(id);
    if (!info) return nullptr;
    bool memory = info->file.empty();
    if (memory) mip = 0;
    TextureKey key{id, static_cast<int>(mip), silhouette};
    auto it = textures_.find(key);
    if (it != textures_.end() && (!memory || it->second.version == info->version))
        return it->second.texture;

    SDL_Surface* source = nullptr;
    if (memory)
        source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(info->pixels.data()),
                                                    info->width, info->height, 32,
                                                    info->width * 4, SDL_PIXELFORMAT_RGBA32);
    else
        source = SourceSurface(id);
    SDL_Surface* ready = source ? BuildSurface(source, mip, silhouette, textureFormat_) : nullptr;
    SDL_Texture* tex = Upload(key, ready, info->version);
    if (ready != source) SDL_FreeSurface(ready);
    if (memory && source) SDL_FreeSurface(source);  // only the wrapper; the store owns the pixels
    return tex;
}

SDL_Texture* SdlRenderer::Upload(const TextureKey& key, SDL_Surface* pixels, uint32_t version) {
    auto it = textures_.find(key);
    SDL_Texture* tex = it != textures_.end() ? it->second.texture : nullptr;
    if (pixels) {
        if (tex) {
            int w = 0, h = 0;
            SDL_QueryTexture(tex, nullptr, nullptr, &w, &h);
            if (w != pixels->w || h != pixels->h) {
                SDL_DestroyTexture(tex);
                tex = nullptr;
            }
        }
        if (!tex) {
            tex = SDL_CreateTexture(renderer_, textureFormat_, SDL_TEXTUREACCESS_STATIC,
                                    pixels->w, pixels->h);
            if (tex) {
                SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
                SDL_SetTextureScaleMode(tex,
                                        software_ ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
            }
        }
        if (tex) SDL_UpdateTexture(tex, nullptr, pixels->pixels, pixels->pitch);
    }
    textures_[key] = {tex, version};
    return tex;
}

void SdlRenderer::PrepareFileTextures(const DrawList& list) {
    std::vector<TextureKey> keys;
    for (const DrawCommand& cmd : list.commands()) {
        const TextureInfo* info = cmd.texture ? Textures::Get(cmd.texture) : nullptr;
        if (!info || info->file.empty()) continue;
        TextureKey key{cmd.texture, cmd.mip, cmd.blend == BlendMode::Silhouette};
        if (!textures_.count(key) && std::find(keys.begin(), keys.end(), key) == keys.end())
            keys.push_back(key);
    }
    // One new texture (a sprite coming into view) is made where it is drawn; a screenful of
    // them (the first frame, a new location) is decoded and reduced on several threads.
    if (keys.size() < 2) return;
    auto start = std::chrono::steady_clock::now();
    std::vector<int> ids;
    for (const TextureKey& k : keys)
        if (!sources_.count(std::get<0>(k)) &&
            std::find(ids.begin(), ids.end(), std::get<0>(k)) == ids.end())
            ids.push_back(std::get<0>(k));
    std::vector<SDL_Surface*> decoded(ids.size(), nullptr);
    ParallelFor(ids.size(),
                [&](size_t i) { decoded[i] = DecodeFile(Textures::Get(ids[i])->file); });
    for (size_t i = 0; i < ids.size(); ++i) sources_[ids[i]] = decoded[i];
    std::vector<SDL_Surface*> built(keys.size(), nullptr);
    ParallelFor(keys.size(), [&](size_t i) {
        auto [id, mip, silhouette] = keys[i];
        SDL_Surface* source = sources_.at(id);
        built[i] = source ? BuildSurface(source, mip, silhouette, textureFormat_) : nullptr;
    });
    Textures::NoteDecode(SecondsSince(start));
    for (size_t i = 0; i < keys.size(); ++i) {
        Upload(keys[i], built[i], Textures::Get(std::get<0>(keys[i]))->version);
        if (built[i] != sources_.at(std::get<0>(keys[i]))) SDL_FreeSurface(built[i]);
    }
}

void SdlRenderer::Execute(const DrawList& list) {
    // This has to come before any lookup: the ids in the list refer to the new generation, and
    // entries left from the old one could match them by number.
    if (generation_ != Textures::generation()) {
        DropTextures();
        generation_ = Textures::generation();
    }
    drawCalls_ = 0;
    PrepareFileTextures(list);
    const int height = list.height();
    const auto& verts = list.vertices();
    const auto& indices = list.indices();
    // SDL's screen has y pointing down; flip once for the whole frame.
    xy_.resize(verts.size() * 2);
    uv_.resize(verts.size() * 2);
    rgba_.resize(verts.size() * 4);
    for (size_t i = 0; i < verts.size(); ++i) {
        xy_[i * 2] = verts[i].x;
        xy_[i * 2 + 1] = static_cast<float>(height) - verts[i].y;
        uv_[i * 2] = verts[i].u;
        uv_[i * 2 + 1] = verts[i].v;
        // Copies four bytes starting at r, which relies on r, g, b and a lying next to each other
        // in the vertex, in the order of SDL_Color.
        std::memcpy(&rgba_[i * 4], &verts[i].r, 4);
    }
    auto toSdl = [height](const ClipRect& c) {
        // Engine rectangles start at their bottom edge, SDL's at the top. With a height of 960, a
        // clip at y = 100 that is 200 high starts at row 660.
        return SDL_Rect{c.x, height - (c.y + c.height), c.width, c.height};
    };
    for (const DrawCommand& cmd : list.commands()) {
        if (cmd.kind == DrawCommand::Kind::Clear) {
            // A clip left by an earlier command would cut the fill, so it is lifted; the clear's
            // own rectangle limits it instead. Without blending the colour replaces what was
            // there, alpha included.
            SDL_RenderSetClipRect(renderer_, nullptr);
            SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
            auto b = [](float v) {
                return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
            };
            SDL_SetRenderDrawColor(renderer_, b(cmd.clearColor.r), b(cmd.clearColor.g),
                                   b(cmd.clearColor.b), b(cmd.clearColor.a));
            SDL_Rect r = toSdl(cmd.clip);
            SDL_RenderFillRect(renderer_, &r);
            ++drawCalls_;
            continue;
        }
        if (cmd.indexCount == 0) continue;
        // A negative width means no clipping at all.
        if (cmd.clip.width >= 0) {
            SDL_Rect r = toSdl(cmd.clip);
            SDL_RenderSetClipRect(renderer_, &r);
        } else {
            SDL_RenderSetClipRect(renderer_, nullptr);
        }
        SDL_Texture* tex = nullptr;
        if (cmd.texture) {
            tex = TextureFor(cmd.texture, cmd.mip, cmd.blend == BlendMode::Silhouette);
            if (!tex) continue;
            // Set for each command because alpha and additive draws share one cached texture; only
            // silhouettes have a key of their own.
            SDL_SetTextureBlendMode(
                tex, cmd.blend == BlendMode::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
        } else {
            SDL_SetRenderDrawBlendMode(renderer_, cmd.blend == BlendMode::Additive
                                                      ? SDL_BLENDMODE_ADD
                                                      : SDL_BLENDMODE_BLEND);
        }
        // The full vertex arrays go in with each call and only the index range moves, so indices
        // count from the start of the list. The last argument is the index size in bytes.
        SDL_RenderGeometryRaw(renderer_, tex, xy_.data(), 2 * sizeof(float),
                              reinterpret_cast<const SDL_Color*>(rgba_.data()), 4, uv_.data(),
                              2 * sizeof(float), static_cast<int>(verts.size()),
                              indices.data() + cmd.firstIndex, static_cast<int>(cmd.indexCount), 4);
        ++drawCalls_;
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
}

}  // namespace km
