// The second definition of the function in planted_first.cpp.
namespace casoru_planted {
int plantedTwice()
{
    return 2;
}
}  // namespace casoru_planted
