// How a board hands a caller's line to the door: the door's own standard
// input and output (a pseudo-terminal, pipes or a socket), or a telnet socket
// it names by number.
#pragma once

enum class DropConnection { Stdio, Socket };
