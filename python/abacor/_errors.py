"""The package's exceptions."""


class FormulaError(ValueError):
    """A formula that does not compile.

    `code`, `line`, `column` and `position` are the engine's error block as the
    command line reports it, `message` its text (UTF-8, may be empty); str()
    gives the command line's words, with the failing line and a caret.
    """

    def __init__(self, code, line, column, position, message, description):
        super().__init__(description.rstrip("\n"))
        self.code = code
        self.line = line
        self.column = column
        self.position = position
        self.message = message

    def __reduce__(self):
        return (FormulaError, (self.code, self.line, self.column, self.position, self.message, str(self)))


class BarsError(ValueError):
    """Bars that cannot be calculated: a column the formula reads is missing or
    not numeric, dates out of order or repeated, no bars, or a CSV file that
    does not parse."""
