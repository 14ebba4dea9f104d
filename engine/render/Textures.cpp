/*
 * Keeps one process-wide store of textures, addressed by small integer ids, and of sprites,
 * addressed by name. Sprites::Find builds a sprite on first use from the PNG of that name, going
 * through Textures::Load for the id and Define for the entry. Only the PNG header is read here.
 * Two generation counters tell holders of uploads and of Sprite pointers when to let go of them.
 */
#include "engine/render/Textures.h"

#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "engine/Application.h"
#include "engine/Log.h"

namespace km {
namespace {
struct Store {
    std::deque<TextureInfo> textures;  // id = index + 1; a deque keeps references stable
    std::map<std::filesystem::path, int> byFile;
    std::map<std::string, std::unique_ptr<Sprite>, std::less<>> sprites;
    // Ids whose art was not found, so that repeated lookups neither touch the disk nor log again.
    std::set<std::string, std::less<>> missing;
    uint32_t generation = 1;
    uint32_t spriteGeneration = 1;
    double decodeSeconds = 0;
};
Store& TheStore() {
    static Store s;
    return s;
}
uint32_t BigEndian(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
}  // namespace

bool ReadPngSize(const std::filesystem::path& file, int& width, int& height) {
    std::ifstream in(file, std::ios::binary);
    unsigned char header[24];
    // The 24 bytes cover the 8-byte signature, the first chunk's length and type, then width at 16
    // and height at 20. A shorter file fails the read.
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return false;
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!std::equal(kSignature, kSignature + 8, header)) return false;
    if (std::string_view(reinterpret_cast<char*>(header + 12), 4) != "IHDR") return false;
    uint32_t w = BigEndian(header + 16), h = BigEndian(header + 20);
    if (w == 0 || h == 0 || w > 16384 || h > 16384) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

int Textures::Load(const std::filesystem::path& file) {
    Store& s = TheStore();
    if (auto it = s.byFile.find(file); it != s.byFile.end()) return it->second;
    TextureInfo info;
    int id = 0;
    if (ReadPngSize(file, info.width, info.height)) {
        info.file = file;
        s.textures.push_back(std::move(info));
        id = static_cast<int>(s.textures.size());
    } else {
        Log::Warning("texture " + file.string() + ": missing or not a PNG; drawing nothing for it");
    }
    // Failures are stored as 0 too, so a bad file is opened and warned about once until Reset.
    s.byFile[file] = id;
    return id;
}

int Textures::Create(int width, int height) {
    Store& s = TheStore();
    TextureInfo info;
    info.width = width;
    info.height = height;
    info.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    s.textures.push_back(std::move(info));
    return static_cast<int>(s.textures.size());
}

// Ids start at 1, so id 1 is textures[0] and 0 stays free to mean no texture.
TextureInfo* Textures::Get(int id) {
    Store& s = TheStore();
    if (id <= 0 || static_cast<size_t>(id) > s.textures.size()) return nullptr;
    return &s.textures[static_cast<size_t>(id) - 1];
}

void Textures::Touch(int id) {
    if (TextureInfo* t = Get(id)) ++t->version;
}

void Textures::NoteDecode(double seconds) {
    TheStore().decodeSeconds += seconds;
}
double Textures::decodeSeconds() {
    return TheStore().decodeSeconds;
}

size_t Textures::Count() {
    return TheStore().textures.size();
}

void Textures::Reset() {
    Store& s = TheStore();
    s.textures.clear();
    s.byFile.clear();
    s.sprites.clear();
    s.missing.clear();
    // Ids start again from 1 after the clear, so an old id may name a different texture; the
    // counters let holders notice.
    ++s.generation;
    ++s.spriteGeneration;
}

uint32_t Textures::generation() {
    return TheStore().generation;
}
uint32_t Sprites::generation() {
    return TheStore().spriteGeneration;
}

const Sprite* Sprites::Find(std::string_view id) {
    Store& s = TheStore();
    if (auto it = s.sprites.find(id); it != s.sprites.end()) return it->second.get();
    if (id.empty() || s.missing.count(id)) return nullptr;
    std::filesystem::path file = Application::dataFolder() / "art" / (std::string(id) + ".png");
    int texture = 0;
    int w = 0, h = 0;
    // The size is read here because the region needs it. It also keeps Load from adding its own
    // warning for absent art.
    if (ReadPngSize(file, w, h)) texture = Textures::Load(file);
    if (!texture) {
        Log::Warning("sprite '" + std::string(id) + "': no art at " + file.string());
        s.missing.emplace(id);
        return nullptr;
    }
    return Define(std::string(id), texture, Rect{0, 0, float(w), float(h)});
}

const Sprite* Sprites::Define(std::string id, int texture, Rect region, float pixelsPerUnit) {
    Store& s = TheStore();
    auto sprite = std::make_unique<Sprite>();
    sprite->id = id;
    sprite->texture = texture;
    sprite->region = region;
    sprite->pixelsPerUnit = pixelsPerUnit > 0 ? pixelsPerUnit : kPixelsPerUnit;
    // A name looked up too early is remembered as missing; defining it lifts that. This must come
    // before id is moved from below.
    s.missing.erase(id);
    auto& slot = s.sprites[std::move(id)];
    // Replacing an entry destroys the old Sprite, so pointers to it go stale and the generation
    // moves. A new id leaves existing pointers valid, since each Sprite has its own allocation.
    if (slot) ++s.spriteGeneration;
    slot = std::move(sprite);
    return slot.get();
}

}  // namespace km
