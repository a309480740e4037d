#pragma once

// Qt's messages, but for one that is harmless: without XDG_RUNTIME_DIR (a
// session started without a login manager, su, a container) Qt warns on every
// start and falls back to a folder of the user's own in /tmp, which it checks
// as it would the real one. Every other message goes where it went before.
void quietHarmlessQtMessages();
