import Casoru.Features

// The pre-prompt's way to its permission, made by file name on first use.
PermissionPrepromptState { kind: "location" }
