#pragma once
// Hands the lower layers what only start-up may know: the route table to the
// navigator, the sign-in route to the REST client, the link dialog to the
// link service, the features' part of an account switch, and the diagnostic
// log's surroundings. Runs once, before any service is made; test programs
// run it too, so that their services meet the same surroundings.

namespace casoru {

void wireLayers();

}  // namespace casoru
