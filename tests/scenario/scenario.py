"""The book-keeper's model: tables and entries as the scenario makes them, the keys that make
them through the program's forms, and the figures that follow from them, worked out here and
never by the program's own code."""
import math

# The tables as the scenario sets them up, entry 1 (the blank "none") first.
ACCOUNTS = ["", "Bank", "Cash", "Visa"]
TYPES = ["", "VAT Payment", "VAT Receipt", "Sales", "Timber", "Fuel", "Rent"]
GROUPS = ["", "Trading", "Overheads"]
CUSTS = [("", " "), ("Acme", "c"), ("Bolt", "c"), ("Timberco", "s"), ("Fuelco", "s")]
VATS = ["17.5", "No Vat", "Zero Rated", "Exempt"]
BASE_RATE = 17.5

# Substitute groups: of each type (TPGROUP.TXT) and of each account (AGROUP.TXT).
TYPE_SUBST = ["Others", "Others", "Others", "Income", "Materials", "Overheads", "Overheads"]
ACCOUNT_SUBST = ["Others", "Money", "Money", "Credit"]


def round_half_away(value, decimals):
    """value rounded half away from zero on its decimal text, as the program shows money."""
    q = 10 ** decimals
    return math.copysign(math.floor(abs(value) * q + 0.5) / q, value)


def contained_vat(rate, gross):
    """The VAT inside a VAT-inclusive amount, to 4 decimals."""
    return round_half_away(gross / (100 + rate) * rate, 4)


class Entry:
    """One transaction as the book-keeper means it.

    vat: "b" base rate, "n" no VAT, "z" zero rated, ("pick", n) the VAT table's entry n,
    ("actual", amount) typed in Vat actual, None for a transfer."""

    def __init__(self, date, desc, account, direction, amount, typ=0, group=0, cust=0,
                 vat="b", qty=0, ref=None, kind="entry", to_account=0, invoice=False):
        self.date, self.desc, self.account, self.direction = date, desc, account, direction
        self.amount, self.type, self.group, self.cust = amount, typ, group, cust
        self.vat_mode, self.qty, self.ref, self.kind = vat, qty, ref, kind
        self.to_account = to_account
        self.invoice = invoice
        self.audit = " "
        self.live = True

    @property
    def incoming(self):
        return self.direction == "i"

    @property
    def vat(self):
        """The stored VAT: an amount, or the code of a VAT table entry (0.0000n)."""
        m = self.vat_mode
        if m is None:
            return 0.0
        if m == "b":
            return contained_vat(BASE_RATE, self.amount)
        if m == "n":
            return 0.00002
        if m == "z":
            return 0.00003
        if m[0] == "pick":
            return m[1] / 100000.0
        return m[1]

    def vat_text(self):
        """The VAT as `tvxfile transactions` prints it."""
        v = self.vat
        if 0 < v < 0.001:
            return f"code {round(v * 100000)}"
        return f"{v:.4f}"

    @property
    def is_transfer_part(self):
        """A transfer leg, or a brought-forward summary of transfer legs (type 0)."""
        return self.kind == "transfer" or (self.kind == "summary" and self.type == 0)

    def legs(self):
        """(account, incoming) of each record the entry stores."""
        if self.kind == "transfer":
            return [(self.account, self.incoming), (self.to_account, not self.incoming)]
        return [(self.account, self.incoming)]


def pick_keys(letter, table_names, index):
    """Keys that choose entry `index` (0-based) of a table in its pick list filtered by `letter`:
    the list is entry 1 plus the entries that begin with the letter, or the whole table when
    none does."""
    matches = [i for i, name in enumerate(table_names)
               if i > 0 and name.upper().startswith(letter.upper())]
    offered = [0] + matches if matches else list(range(len(table_names)))
    return letter + "<Down>" * offered.index(index) + "<Enter>"


def code_keys(table_names, index):
    """The pick-list keys for a code field, by the first letter of the wanted name."""
    return pick_keys(table_names[index][0].lower(), table_names, index)


def money(value):
    return f"{value:.2f}"


def entry_form_keys(e, carried=False):
    """Keys that fill the Add form for e and file it with F10 (the form has just opened)."""
    keys = "<Tab>" + e.desc + "<Tab>"
    if e.ref:
        keys += e.ref
    keys += "<Tab>" + code_keys(ACCOUNTS, e.account)
    keys += "<Tab>" + ("<BS>" if carried else "") + e.direction
    cust_names = [c[0] for c in CUSTS]
    # A code field left empty while the last entry's codes are carried: Esc in its list.
    none = "<Enter><Esc>" if carried else ""
    keys += "<Tab>" + (code_keys(cust_names, e.cust) if e.cust else none)
    if e.kind not in ("transfer", "standing_transfer"):
        keys += "<Tab>" + (code_keys(TYPES, e.type) if e.type else none)
        keys += "<Tab>" + (code_keys(GROUPS, e.group) if e.group else none)
    keys += "<Tab>" + (str(e.qty) if e.qty else "")
    keys += "<Tab>" + money(e.amount)
    if e.kind == "transfer":
        return keys + "<F10>"
    if e.kind == "standing_transfer":
        keys += "<Tab><Tab>" + e.vat_mode
        return keys + "<F10>"
    m = e.vat_mode
    keys += "<Tab>" + (money(m[1]) if m[0] == "actual" else "")
    keys += "<Tab>"
    if m in ("b", "n", "z"):
        keys += m
    elif m[0] == "pick":
        keys += "<Enter>" + "<Down>" * (m[1] - 1) + "<Enter>"
    if e.invoice:
        keys += "<Tab><Tab>y"
    return keys + "<F10>"


def transfer_keys(e):
    """A transfer: the form, the message naming the second account, and its pick list (entry 1
    and every other account)."""
    others = [i for i in range(1, len(ACCOUNTS)) if i != e.account]
    return (entry_form_keys(e) + "<Enter>" + "<Down>" * (others.index(e.to_account) + 1)
            + "<Enter>")


class Menu:
    """Keys that choose menu commands; the pull-down of the last title stays open after a
    command, as the program keeps it."""
    TITLES = ["≡", "Data", "Reports", "Selection", "Tables", "Utility", "Help"]

    def __init__(self):
        self.at = 0

    def choose(self, title, letter):
        to = self.TITLES.index(title)
        step = "<Right>" if to > self.at else "<Left>"
        keys = step * abs(to - self.at) + letter
        self.at = to
        return keys


def balance_figures(entries):
    """Income, Expenditure, Assets and Debts of a balance report over the live entries.

    Each account's money in less money out is an asset when not below 0, else a debt. The
    net value (less its VAT) of each type group, or type when it has no group, out less in, is
    expenditure when not below 0, else income; the VAT of outgoing entries less the VAT of
    incoming ones goes the same way. Transfers move money between accounts only."""
    accounts, labels = {}, {}
    vat_out = vat_in = 0.0
    for e in entries:
        if not e.live or e.kind in ("standing", "standing_transfer"):
            continue
        vat = e.vat if e.vat > 0.009 else 0.0
        vat = round_half_away(vat, 2)
        for account, incoming in e.legs():
            accounts[account] = accounts.get(account, 0.0) + (e.amount if incoming else -e.amount)
        if e.is_transfer_part:
            # A line of type 0 in group 0 counts in none of the four figures.
            continue
        net = e.amount - vat if vat > 0.009 and vat != e.amount else e.amount
        label = GROUPS[e.group] if e.group else TYPES[e.type]
        labels[label] = labels.get(label, 0.0) + (-net if e.incoming else net)
        if e.incoming:
            vat_in += vat
        else:
            vat_out += vat
    labels["VAT totals"] = labels.get("VAT totals", 0.0) + vat_out - vat_in
    income = expenditure = assets = debts = 0.0
    for value in accounts.values():
        value = round_half_away(value, 2)
        if value < 0:
            debts += -value
        else:
            assets += value
    for value in labels.values():
        value = round_half_away(value, 2)
        if value < 0:
            income += -value
        else:
            expenditure += value
    return {"Income": income, "Expenditure": expenditure, "Assets": assets, "Debts": debts}


def account_sums(entries):
    """Money in and money out of each account over the live entries (standing orders left out)."""
    sums = {}
    for e in entries:
        if not e.live or e.kind in ("standing", "standing_transfer"):
            continue
        for account, incoming in e.legs():
            i, o = sums.get(account, (0.0, 0.0))
            sums[account] = (i + e.amount, o) if incoming else (i, o + e.amount)
    return sums


def quick_sums(entries, by, accept=lambda e: True):
    """The quick sum lines: per entry number (1-based codes) of `by` (account, type, group or
    cust), net value and net VAT (in adds, out subtracts; a VAT code is not money); transfer
    legs only for accounts; standing orders and edited copies never. Code 0 or 1 (none) lands on
    the no-entry line, key 0."""
    sums = {}
    for e in entries:
        if not e.live or e.kind in ("standing", "standing_transfer") or not accept(e):
            continue
        if e.is_transfer_part and by != "account":
            continue
        vat = e.vat if e.vat >= 0.009 else 0.0
        for account, incoming in e.legs():
            index = {"account": account, "type": e.type, "group": e.group,
                     "cust": e.cust}[by]
            sign = 1 if incoming else -1
            a, v = sums.get(index, (0.0, 0.0))
            sums[index] = (round(a + sign * e.amount, 2), round(v + sign * vat, 2))
    return sums
