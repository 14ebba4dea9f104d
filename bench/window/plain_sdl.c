// The yardstick for the game's own window: plain SDL2 opening the same 540x960 window and
// drawing the render benchmark's scene (400 sprites, 30 labels). Its first presented frame is
// that scene, its pictures and labels loaded the plain way first; with "clear" it is an empty
// frame instead (the window alone, nothing loaded). Given "frames N" it then draws the scene
// N times. Prints one JSON line: the first present after main() and the median frame.
//   DATA=build/release/data bench_plain_sdl_window [clear] [frames N]
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// The sign comes back as 1, 0 or -1. A difference cast to int would make 16.9 and 16.2 equal,
// since 0.7 truncates to 0.
static int CompareDoubles(const void* a, const void* b) {
    double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

enum { kTextures = 12, kLabels = 30, kSprites = 400 };

struct Scene {
    SDL_Texture* tex[kTextures];
    SDL_Texture* labelTex[kLabels];
    struct Sprite {
        SDL_FRect place;
        double angle;
        int texture, flip;
    } sprites[kSprites];
};

static void LoadScene(SDL_Renderer* r, const char* data, struct Scene* scene) {
    static const char* names[] = {"rigs/knight/preview", "rigs/archer/preview", "rigs/mage/preview",
                                  "rigs/enemy/preview",  "rigs/worker/preview", "weapons/sword",
                                  "weapons/axe",         "battlefield/bush",    "battlefield/rock",
                                  "fx/flame",            "fx/spark",            "icons/coin"};
    char path[1024];
    for (int i = 0; i < kTextures; i++) {
        snprintf(path, sizeof path, "%s/art/%s.png", data, names[i]);
        SDL_Surface* s = IMG_Load(path);
        // A picture that does not load leaves NULL here, and DrawScene skips its sprites. The
        // texture holds its own pixels, so the surface is freed at once.
        scene->tex[i] = s ? SDL_CreateTextureFromSurface(r, s) : NULL;
        if (s) SDL_FreeSurface(s);
    }
    TTF_Init();
    snprintf(path, sizeof path, "%s/fonts/Comfortaa-Bold.ttf", data);
    TTF_Font* font = TTF_OpenFont(path, 40);
    static const char* labels[] = {"12.5K", "250", "LEVEL 10 OR 50 OR 0/3", "DMG 120 > 150",
                                   "UNLOCK ON LEVEL 12", "01:23:45", "upgrade", "-1.2K HP"};
    for (int i = 0; i < kLabels; i++) {
        SDL_Color white = {255, 255, 255, 255};
        // The eight strings repeat, yet each label has a texture of its own: labels 0 and 8 both
        // read 12.5K but share nothing.
        SDL_Surface* s = font ? TTF_RenderUTF8_Blended(font, labels[i % 8], white) : NULL;
        scene->labelTex[i] = s ? SDL_CreateTextureFromSurface(r, s) : NULL;
        if (s) SDL_FreeSurface(s);
    }
    unsigned seed = 12345;
// Steps the seed, wrapping modulo 2^32, and scales its upper 24 bits into the range from 0 to just
// below 1. The fixed starting seed gives the same layout on each run.
#define NEXT() (seed = seed * 1664525u + 1013904223u, (float)(seed >> 8) / 16777216.f)
    for (int i = 0; i < kSprites; i++) {
        // The three initialisers run left to right, so x, y and s take successive numbers. s lies
        // between about 0.5 and 1.5, which makes sprites 30 to 90 units wide.
        float x = NEXT(), y = NEXT(), s = 0.5f + NEXT();
        scene->sprites[i].place = (SDL_FRect){x * 540, y * 960, 60 * s, 60 * s};
        // Every third sprite is turned. The angle reuses the seed as s left it, so the sequence
        // still advances three steps per sprite.
        scene->sprites[i].angle = i % 3 == 0 ? seed % 360 : 0;
        scene->sprites[i].texture = i % kTextures;
        scene->sprites[i].flip = i % 2;
    }
}

static void DrawScene(SDL_Renderer* r, const struct Scene* scene) {
    SDL_RenderClear(r);
    for (int i = 0; i < kSprites; i++) {
        const struct Sprite* s = &scene->sprites[i];
        if (scene->tex[s->texture])
            SDL_RenderCopyExF(r, scene->tex[s->texture], NULL, &s->place, s->angle, NULL,
                              s->flip ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
    }
    for (int i = 0; i < kLabels; i++)
        if (scene->labelTex[i]) {
            int w, h;
            SDL_QueryTexture(scene->labelTex[i], NULL, NULL, &w, &h);
            // Two columns at x 40 and 300, rows 60 apart: label 29 lands at x 300, y 880. Text is
            // drawn at half its rendered size.
            SDL_Rect d = {40 + (i % 2) * 260, (i / 2) * 60 + 40, w / 2, h / 2};
            SDL_RenderCopy(r, scene->labelTex[i], NULL, &d);
        }
    SDL_RenderPresent(r);
}

int main(int argc, char** argv) {
    double start = Now();
    int frames = 0, clear = 0;
    for (int i = 1; i < argc; i++) {
        // The inner ++i consumes the number too. A trailing "frames" without one leaves the count
        // at 0, which skips the timed loop.
        if (strcmp(argv[i], "frames") == 0 && i + 1 < argc) frames = atoi(argv[++i]);
        if (strcmp(argv[i], "clear") == 0) clear = 1;
    }
    const char* data = getenv("DATA");
    if (!data) data = "data";
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        fprintf(stderr, "plain: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("plain", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 540,
                                          960, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* r = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : NULL;
    // Software rendering is the fallback. Without a window r stays NULL, so the check below covers
    // both failures.
    if (window && !r) r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!r) {
        fprintf(stderr, "plain: %s\n", SDL_GetError());
        return 1;
    }
    SDL_SetRenderDrawColor(r, 40, 60, 80, 255);
    static struct Scene scene;
    if (clear) {
        SDL_RenderClear(r);
        SDL_RenderPresent(r);
    } else {
        LoadScene(r, data, &scene);
        DrawScene(r, &scene);
    }
    double firstPresent = Now() - start;

    double median = 0;
    if (frames > 0) {
        // With "clear" nothing has been loaded yet. Loading before last is read keeps its cost out
        // of the first present and the frame times.
        if (clear) LoadScene(r, data, &scene);
        double* times = malloc(sizeof(double) * (size_t)frames);
        double last = Now();
        for (int n = 0; n < frames; n++) {
            SDL_Event e;
            int quit = 0;
            while (SDL_PollEvent(&e)) quit |= e.type == SDL_QUIT;  // SIGTERM arrives as this
            if (quit) {
                // Only the n finished frames have times, so the count shrinks to them: a quit at n
                // = 7 makes the median times[3]. A quit before the first frame leaves one zero
                // entry for the sort and median to read.
                frames = n > 0 ? n : 1;
                if (n == 0) times[0] = 0;
                break;
            }
            DrawScene(r, &scene);
            double t = Now();
            // Milliseconds since the previous reading, so event polling counts as part of the
            // frame.
            times[n] = (t - last) * 1000;
            last = t;
        }
        qsort(times, (size_t)frames, sizeof(double), CompareDoubles);
        // An even count takes the upper of the two middle values: 4 frames give times[2].
        median = times[frames / 2];
        free(times);
    }
    printf("{\"program\": \"plain\", \"first_present_s\": %.4f, \"frames\": %d, \"frame_ms_median\": %.3f}\n",
           firstPresent, frames, median);
    return 0;
}
