// Anchor for the game library so it links before any of its folders has code.
namespace ks {
int gameLibraryAnchor = 0;
}
