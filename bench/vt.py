"""A small emulator of the xterm subset that ncurses sends, and the estimate
of the least output a renderer needs to turn one screen into another.

The benchmark feeds it everything the program writes, so after each key it
knows the terminal's screen before and after; the estimate compares the two.
"""

COLUMNS, ROWS = 80, 25

# What a cell looks like: (glyph, foreground, background, flags). Colours are
# terminal colour numbers, -1 for the terminal's default, or RGB-marked
# 24-bit colours.
DEFAULT_PEN = (-1, -1, 0)
RGB = 1 << 24  # marks a 24-bit colour: RGB | red << 16 | green << 8 | blue
BOLD, BLINK, REVERSE = 1, 2, 4


class Terminal:
    def __init__(self):
        self.cells = [[(" ",) + DEFAULT_PEN for _ in range(COLUMNS)] for _ in range(ROWS)]
        self.row = self.column = 0
        self.pen = DEFAULT_PEN
        self.top, self.bottom = 0, ROWS - 1
        self.saved = (0, 0, DEFAULT_PEN)
        self.pending = b""
        self.cursor_visible = True
        self.last_glyph = " "
        self.unknown = {}

    # ---- input ----

    def feed(self, data):
        data = self.pending + data
        self.pending = b""
        i, n = 0, len(data)
        while i < n:
            byte = data[i]
            if byte == 0x1B:
                end = self._escape_end(data, i)
                if end is None:
                    self.pending = data[i:]
                    return
                self._escape(data[i:end])
                i = end
            elif byte < 0x20 or byte == 0x7F:
                self._control(byte)
                i += 1
            else:
                length = 1 if byte < 0x80 else 2 if byte < 0xE0 else 3 if byte < 0xF0 else 4
                if i + length > n:
                    self.pending = data[i:]
                    return
                self._glyph(data[i:i + length].decode("utf-8", "replace"))
                i += length

    @staticmethod
    def _escape_end(data, i):
        """Index after the escape sequence at i, None if it is cut off."""
        if i + 1 >= len(data):
            return None
        kind = data[i + 1]
        if kind == ord("["):
            j = i + 2
            while j < len(data) and not 0x40 <= data[j] <= 0x7E:
                j += 1
            return j + 1 if j < len(data) else None
        if kind == ord("]"):  # OSC, ended by BEL or ST
            for j in range(i + 2, len(data)):
                if data[j] == 7:
                    return j + 1
                if data[j] == 0x1B and j + 1 < len(data) and data[j + 1] == ord("\\"):
                    return j + 2
            return None
        if kind in b"()*+#":
            return i + 3 if i + 2 < len(data) else None
        return i + 2

    # ---- drawing ----

    def _glyph(self, glyph):
        if self.column >= COLUMNS:  # pending wrap
            self.column = 0
            self._line_feed()
        self.cells[self.row][self.column] = (glyph,) + self.pen
        self.last_glyph = glyph
        self.column += 1

    def _line_feed(self):
        if self.row == self.bottom:
            self._scroll_up(self.top, self.bottom, 1)
        elif self.row < ROWS - 1:
            self.row += 1

    def _blank(self):
        return (" ",) + (self.pen[0], self.pen[1], self.pen[2] & REVERSE)

    def _scroll_up(self, top, bottom, count):
        for _ in range(count):
            del self.cells[top]
            self.cells.insert(bottom, [self._blank() for _ in range(COLUMNS)])

    def _scroll_down(self, top, bottom, count):
        for _ in range(count):
            del self.cells[bottom]
            self.cells.insert(top, [self._blank() for _ in range(COLUMNS)])

    def _control(self, byte):
        if byte == 0x0D:
            self.column = 0
        elif byte == 0x0A:
            self.column = min(self.column, COLUMNS - 1)
            self._line_feed()
        elif byte == 0x08:
            self.column = max(0, min(self.column, COLUMNS - 1) - 1)
        elif byte == 0x09:
            self.column = min(COLUMNS - 1, (self.column // 8 + 1) * 8)

    def _escape(self, sequence):
        text = sequence.decode("latin-1")
        if text[1] == "[":
            self._csi(text[2:-1], text[-1])
        elif text == "\x1b7":
            self.saved = (self.row, self.column, self.pen)
        elif text == "\x1b8":
            self.row, self.column, self.pen = self.saved
        elif text == "\x1bM":
            if self.row == self.top:
                self._scroll_down(self.top, self.bottom, 1)
            elif self.row > 0:
                self.row -= 1
        elif text == "\x1bD":
            self._line_feed()
        elif text == "\x1bE":
            self.column = 0
            self._line_feed()
        elif text[1] in "()*+=>]\\":
            pass
        else:
            self.unknown[text] = self.unknown.get(text, 0) + 1

    def _csi(self, parameters, final):
        private = parameters[:1] in ("?", ">", "=", "<")
        if private or " " in parameters or "!" in parameters:
            if parameters == "?25l" and final in "lh":
                self.cursor_visible = final == "h"
            elif parameters == "?25" and final in "lh":
                self.cursor_visible = final == "h"
            return
        numbers = [int(p) if p.isdigit() else 0 for p in parameters.split(";")] if parameters else []

        def arg(index, default=1):
            value = numbers[index] if index < len(numbers) else 0
            return value if value > 0 else default

        row, column = self.row, min(self.column, COLUMNS - 1)
        if final in "Hf":
            self.row = min(ROWS - 1, arg(0) - 1)
            self.column = min(COLUMNS - 1, arg(1) - 1)
        elif final == "A":
            self.row = max(0, row - arg(0))
            self.column = column
        elif final in "Be":
            self.row = min(ROWS - 1, row + arg(0))
            self.column = column
        elif final in "Ca":
            self.column = min(COLUMNS - 1, column + arg(0))
        elif final == "D":
            self.column = max(0, column - arg(0))
        elif final in "G`":
            self.column = min(COLUMNS - 1, arg(0) - 1)
        elif final == "d":
            self.row = min(ROWS - 1, arg(0) - 1)
        elif final == "K":
            mode = numbers[0] if numbers else 0
            span = {0: range(column, COLUMNS), 1: range(0, column + 1), 2: range(COLUMNS)}[mode]
            for c in span:
                self.cells[row][c] = self._blank()
        elif final == "J":
            mode = numbers[0] if numbers else 0
            rows = {0: range(row + 1, ROWS), 1: range(0, row), 2: range(ROWS), 3: range(0)}[mode]
            for r in rows:
                self.cells[r] = [self._blank() for _ in range(COLUMNS)]
            if mode == 0:
                self._csi("0", "K")
            elif mode == 1:
                self._csi("1", "K")
        elif final == "X":
            for c in range(column, min(COLUMNS, column + arg(0))):
                self.cells[row][c] = self._blank()
        elif final == "b":
            for _ in range(arg(0)):
                self._glyph(self.last_glyph)
        elif final == "@":
            line = self.cells[row]
            for _ in range(arg(0)):
                line.insert(column, self._blank())
                line.pop()
        elif final == "P":
            line = self.cells[row]
            for _ in range(arg(0)):
                line.pop(column)
                line.append(self._blank())
        elif final == "L":
            if self.top <= row <= self.bottom:
                self._scroll_down(row, self.bottom, arg(0))
        elif final == "M":
            if self.top <= row <= self.bottom:
                self._scroll_up(row, self.bottom, arg(0))
        elif final == "S":
            self._scroll_up(self.top, self.bottom, arg(0))
        elif final == "T":
            self._scroll_down(self.top, self.bottom, arg(0))
        elif final == "r":
            self.top = arg(0) - 1
            self.bottom = min(ROWS - 1, arg(1, ROWS) - 1)
            self.row = self.column = 0
        elif final == "m":
            self._sgr(numbers or [0])
        elif final in "tnhlcq":
            pass  # window reports, modes: nothing that shows
        else:
            key = "CSI " + parameters + final
            self.unknown[key] = self.unknown.get(key, 0) + 1

    def _sgr(self, numbers):
        foreground, background, flags = self.pen
        i = 0
        while i < len(numbers):
            n = numbers[i]
            if n == 0:
                foreground, background, flags = DEFAULT_PEN
            elif n == 1:
                flags |= BOLD
            elif n == 22:
                flags &= ~BOLD
            elif n == 5:
                flags |= BLINK
            elif n == 25:
                flags &= ~BLINK
            elif n == 7:
                flags |= REVERSE
            elif n == 27:
                flags &= ~REVERSE
            elif 30 <= n <= 37:
                foreground = n - 30
            elif 90 <= n <= 97:
                foreground = n - 90 + 8
            elif n == 39:
                foreground = -1
            elif 40 <= n <= 47:
                background = n - 40
            elif 100 <= n <= 107:
                background = n - 100 + 8
            elif n == 49:
                background = -1
            elif n in (38, 48) and i + 2 < len(numbers) and numbers[i + 1] == 5:
                if n == 38:
                    foreground = numbers[i + 2]
                else:
                    background = numbers[i + 2]
                i += 2
            elif n in (38, 48) and i + 4 < len(numbers) and numbers[i + 1] == 2:
                colour = RGB | numbers[i + 2] << 16 | numbers[i + 3] << 8 | numbers[i + 4]
                if n == 38:
                    foreground = colour
                else:
                    background = colour
                i += 4
            i += 1
        self.pen = (foreground, background, flags)

    # ---- looking ----

    def snapshot(self):
        return ([list(line) for line in self.cells], (self.row, min(self.column, COLUMNS - 1)),
                self.cursor_visible)

    def text(self):
        return ["".join(cell[0] for cell in line) for line in self.cells]


# ---- the estimate ----

def _digits(n):
    return len(str(n))


def _colour_change(old, new):
    """Bytes of the shortest SGR that turns pen old into pen new."""
    parameters = []
    if old is None:
        old = (None, None, 0)
    if new[0] != old[0]:
        parameters.append(_colour_parameter(new[0], 30))
    if new[1] != old[1]:
        parameters.append(_colour_parameter(new[1], 40))
    changed = (old[2] ^ new[2])
    for flag, on, off in ((BOLD, "1", "22"), (BLINK, "5", "25"), (REVERSE, "7", "27")):
        if changed & flag:
            parameters.append(on if new[2] & flag else off)
    if not parameters:
        return 0
    return 3 + sum(len(p) for p in parameters) + len(parameters) - 1


def _colour_parameter(colour, base):
    if colour == -1:
        return str(base + 9)
    if colour < 8:
        return str(base + colour)
    if colour < 16:
        return str(base + 60 + colour - 8)
    if colour & RGB:
        return "%d;2;%d;%d;%d" % (base + 8, colour >> 16 & 255, colour >> 8 & 255, colour & 255)
    return "%d;5;%d" % (base + 8, colour)


def _cursor_move(at, to):
    """Bytes of the shorter of an absolute move and a move right in the row."""
    absolute = 4 + _digits(to[0] + 1) + _digits(to[1] + 1)
    if at is not None and at[0] == to[0] and to[1] > at[1]:
        return min(absolute, 3 + _digits(to[1] - at[1]))
    return absolute


def _visible(cell):
    """What shows of a cell: a blank's foreground colour and bold do not."""
    if cell[0] == " ":
        return (" ", None, cell[2], cell[3] & ~BOLD)
    return cell


def _pen_fits(pen, cell):
    if pen is None:
        return False
    if cell[0] == " ":
        return pen[1] == cell[2] and (pen[2] & ~BOLD) == (cell[3] & ~BOLD)
    return pen == cell[1:]


def estimate(before, after):
    """The least bytes a renderer needs to turn snapshot before into after:
    the UTF-8 bytes of the changed glyphs, one colour change per colour run
    and one cursor move per gap between changed cells, then a move to the
    final cursor place and a change of cursor visibility where needed."""
    old_cells, old_cursor, old_visible = before
    new_cells, new_cursor, new_visible = after
    total = 0
    cursor = old_cursor
    pen = None  # unknown: the first changed cell always sets its colours
    for r in range(ROWS):
        for c in range(COLUMNS):
            cell = new_cells[r][c]
            if _visible(cell) == _visible(old_cells[r][c]):
                continue
            if cursor != (r, c):
                total += _cursor_move(cursor, (r, c))
            if not _pen_fits(pen, cell):
                total += _colour_change(pen, cell[1:])
                pen = cell[1:]
            total += len(cell[0].encode("utf-8"))
            cursor = (r, c + 1)
    if new_visible and cursor != new_cursor:
        total += _cursor_move(cursor, new_cursor)
    if new_visible != old_visible:
        total += 6
    return total
