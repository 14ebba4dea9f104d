#include "engine/sdl/SdlRenderer.h"

#include <SDL.h>
#include <SDL_image.h>

#include <chrono>
#include <cstring>

#include "engine/Log.h"
#include "engine/render/Textures.h"

namespace km {
namespace {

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
    int w = std::max(1, src->w / 2), h = std::max(1, src->h / 2);
    SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!dst) return nullptr;
    for (int y = 0; y < h; ++y) {
        uint8_t* out = static_cast<uint8_t*>(dst->pixels) + y * dst->pitch;
        for (int x = 0; x < w; ++x) {
            uint32_t r = 0, g = 0, b = 0, a = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    int sx = std::min(src->w - 1, x * 2 + dx), sy = std::min(src->h - 1, y * 2 + dy);
                    const uint8_t* p = static_cast<const uint8_t*>(src->pixels) + sy * src->pitch + sx * 4;
                    r += p[0] * p[3];
                    g += p[1] * p[3];
                    b += p[2] * p[3];
                    a += p[3];
                }
            out[x * 4 + 3] = static_cast<uint8_t>((a + 2) / 4);
            out[x * 4 + 0] = a ? static_cast<uint8_t>(r / a) : 0;
            out[x * 4 + 1] = a ? static_cast<uint8_t>(g / a) : 0;
            out[x * 4 + 2] = a ? static_cast<uint8_t>(b / a) : 0;
        }
    }
    return dst;
}

}  // namespace

SdlRenderer::SdlRenderer(SDL_Renderer* renderer) : renderer_(renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer_, &info) == 0) software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    generation_ = Textures::generation();
}

SdlRenderer::~SdlRenderer() { DropTextures(); }

void SdlRenderer::DropTextures() {
    for (auto& [k, e] : textures_)
        if (e.texture) SDL_DestroyTexture(e.texture);
    textures_.clear();
    for (auto& [k, s] : sources_)
        if (s) SDL_FreeSurface(s);
    sources_.clear();
}

SDL_Surface* SdlRenderer::SourceSurface(int id) {
    auto it = sources_.find(id);
    if (it != sources_.end()) return it->second;
    const TextureInfo* info = Textures::Get(id);
    SDL_Surface* s = nullptr;
    if (info && !info->file.empty()) {
        auto start = std::chrono::steady_clock::now();
        s = ToRgba(IMG_Load(info->file.c_str()));
        if (!s) Log::Warning("cannot decode " + info->file.string() + ": " + IMG_GetError());
        Textures::NoteDecode(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    sources_[id] = s;
    return s;
}

SDL_Texture* SdlRenderer::TextureFor(int id, uint8_t mip, bool silhouette) {
    const TextureInfo* info = Textures::Get(id);
    if (!info) return nullptr;
    bool memory = info->file.empty();
    if (memory) mip = 0;
    auto key = std::make_tuple(id, static_cast<int>(mip), silhouette);
    auto it = textures_.find(key);
    if (it != textures_.end() && (!memory || it->second.version == info->version)) return it->second.texture;

    SDL_Surface* surface = nullptr;
    bool own = false;
    if (memory) {
        surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(info->pixels.data()), info->width,
                                                     info->height, 32, info->width * 4, SDL_PIXELFORMAT_RGBA32);
        own = true;
    } else {
        surface = SourceSurface(id);
        for (int level = 0; surface && level < mip && surface->w > 1 && surface->h > 1; ++level) {
            SDL_Surface* half = Half(surface);
            if (own) SDL_FreeSurface(surface);
            surface = half;
            own = true;
        }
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
    // Textures are kept in the screen's own format: the software renderer then blends
    // without converting every pixel.
    SDL_Surface* native = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_Texture* tex = it != textures_.end() ? it->second.texture : nullptr;
    if (native) {
        if (tex) {
            int w = 0, h = 0;
            SDL_QueryTexture(tex, nullptr, nullptr, &w, &h);
            if (w != native->w || h != native->h) {
                SDL_DestroyTexture(tex);
                tex = nullptr;
            }
        }
        if (!tex) {
            tex = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, native->w, native->h);
            if (tex) {
                SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
                SDL_SetTextureScaleMode(tex, software_ ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
            }
        }
        if (tex) SDL_UpdateTexture(tex, nullptr, native->pixels, native->pitch);
        SDL_FreeSurface(native);
    }
    if (own) SDL_FreeSurface(surface);
    textures_[key] = {tex, info->version};
    return tex;
}

void SdlRenderer::Execute(const DrawList& list) {
    if (generation_ != Textures::generation()) {
        DropTextures();
        generation_ = Textures::generation();
    }
    drawCalls_ = 0;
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
        std::memcpy(&rgba_[i * 4], &verts[i].r, 4);
    }
    auto toSdl = [height](const ClipRect& c) {
        return SDL_Rect{c.x, height - (c.y + c.height), c.width, c.height};
    };
    for (const DrawCommand& cmd : list.commands()) {
        if (cmd.kind == DrawCommand::Kind::Clear) {
            SDL_RenderSetClipRect(renderer_, nullptr);
            SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
            auto b = [](float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
            SDL_SetRenderDrawColor(renderer_, b(cmd.clearColor.r), b(cmd.clearColor.g), b(cmd.clearColor.b),
                                   b(cmd.clearColor.a));
            SDL_Rect r = toSdl(cmd.clip);
            SDL_RenderFillRect(renderer_, &r);
            ++drawCalls_;
            continue;
        }
        if (cmd.indexCount == 0) continue;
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
            SDL_SetTextureBlendMode(tex, cmd.blend == BlendMode::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
        } else {
            SDL_SetRenderDrawBlendMode(renderer_,
                                       cmd.blend == BlendMode::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
        }
        SDL_RenderGeometryRaw(renderer_, tex, xy_.data(), 2 * sizeof(float),
                              reinterpret_cast<const SDL_Color*>(rgba_.data()), 4, uv_.data(), 2 * sizeof(float),
                              static_cast<int>(verts.size()), indices.data() + cmd.firstIndex,
                              static_cast<int>(cmd.indexCount), 4);
        ++drawCalls_;
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
}

}  // namespace km
