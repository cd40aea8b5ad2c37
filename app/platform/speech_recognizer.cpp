#include "app/platform/speech_recognizer.h"

namespace casoru {

// No recogniser is installed on this platform yet: the voice page's typed
// line feeds its final-result handler instead.
SpeechRecognizerMaker::SpeechRecognizerMaker() : make_([] { return std::vector<std::unique_ptr<SpeechRecognizer>>(); })
{}

}  // namespace casoru
