import Casoru.Features

// The consent sheet's way to the gate, made by file name on first use.
LocationSharingConsentSheetState {}
