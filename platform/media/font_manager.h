#pragma once
// The bitmap fonts of the engine by name, kept until shutdown. The font list "media/font/font.xml" preloads them;
// any other name loads on first use from "media/font/<name>.fnt". A font that fails stays as null, so it is not
// tried again. Main thread only.
#include <string>
#include <vector>

class BitmapFont;

class FontMgr {
public:
    FontMgr();   // becomes the process-wide instance
    ~FontMgr();  // deletes every font and clears the instance
    FontMgr(const FontMgr&) = delete;
    FontMgr& operator=(const FontMgr&) = delete;

    static FontMgr* GetInstance();

    // The first entry of exactly that name (case-sensitive), null included; otherwise loads "<name>.fnt".
    BitmapFont* GetFont(const char* name);
    // Reads "media/font/<file>" and appends it under the name, also when it failed.
    BitmapFont* LoadFont(const char* name, const char* file);

    // Whether an entry of that name exists (loaded or failed).
    bool Has(const char* name) const;
    size_t Count() const { return fonts_.size(); }

private:
    struct Entry {
        std::string name;
        BitmapFont* font;
    };
    std::vector<Entry> fonts_;
};

constexpr const char* kFontListPath = "media/font/font.xml";

// Loads every "list" element with "fontName" and "fileName" of the list's root whose name is not known yet (the
// list is read again on every mount). True when it has a root element.
bool AddFontList(const char* path);
