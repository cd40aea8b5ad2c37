// One of two definitions of the same function, so that the duplicate-symbol
// check can show it catches what it is there for.
namespace casoru_planted {
int plantedTwice()
{
    return 1;
}
}  // namespace casoru_planted
