#include "launcher/loader/loader_image.h"

// Placed by the build (the loader executable, included as it stands).
extern "C" const uint8_t kLoaderImage[];
extern "C" const uint8_t kLoaderImageEnd[];

const uint8_t* loaderImage() { return kLoaderImage; }
size_t loaderImageSize() { return (size_t)(kLoaderImageEnd - kLoaderImage); }
