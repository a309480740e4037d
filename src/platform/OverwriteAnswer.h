#pragma once

// The answers to the question whether an existing target is overwritten.
// "... to All" answers the run's later questions alike; Cancel cancels the run.
enum class OverwriteAnswer { Yes, No, YesToAll, NoToAll, Cancel };
