#pragma once
// One tile of the level screen: the level it stands for, whether it can be played yet, its price, whether
// its scene has to be downloaded, and the parts of the tile that show its state.
#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"

namespace ks {

class LevelDownload;

struct LevelData {
    std::string id;  // also the name of its race scene and of its bundle file
    bool streamed = false;
    int price = 0;
    bool isReleased = true;
    bool isUnlocked = false;
    bool isDownloaded = true;
    /// The running download, or none.
    std::shared_ptr<LevelDownload> downloader;

    // Tile parts.
    Button* containerGO = nullptr;
    Widget* lockIcon = nullptr;
    Widget* downloadIcon = nullptr;
    Image* downloadProgress = nullptr;
    Text* downloadLabel = nullptr;
    Widget* lockInfo = nullptr;
    Text* price_ = nullptr;  // the "price" text inside lockInfo
    Widget* development = nullptr;
    Image* img = nullptr;
    Widget* selectedBG = nullptr;

    bool isDownloading() const;
};

}  // namespace ks
