-- The schema of a Vestora base (.cloth). Vestora.dat, the empty base every new base is copied
-- from, is built from this file.
--
-- Money (Card_Price) is REAL holding roubles. The program writes only values exact to four
-- decimals and rounds to four decimals when reading, so every amount below 10^11 roubles comes
-- back exactly.
-- Date-times (DateChange) are local time as text 'yyyy-MM-dd HH:mm:ss'.
-- Texts are stored as written; the program cuts them to the column's length (in characters)
-- before writing.

PRAGMA application_id = 1447383892; -- 0x56455354, "VEST": marks the file as ours
PRAGMA user_version = 3;            -- schema version: the program upgrades older bases

CREATE TABLE tblCountry (
    id_Country   INTEGER PRIMARY KEY AUTOINCREMENT,
    Country_Name VARCHAR(50)
);
CREATE INDEX tblCountry_Name_index ON tblCountry (Country_Name);

CREATE TABLE tblContragent (
    id_Contragent   INTEGER PRIMARY KEY AUTOINCREMENT,
    Contragent_Name VARCHAR(128),
    UAdres          VARCHAR(255)
);
CREATE INDEX tblContragent_Name_index ON tblContragent (Contragent_Name);

CREATE TABLE tblMark (
    id_Mark   INTEGER PRIMARY KEY AUTOINCREMENT,
    Mark_Name VARCHAR(128)
);
CREATE INDEX tblMark_Name_index ON tblMark (Mark_Name);

CREATE TABLE tblMaterial (
    id_Material   INTEGER PRIMARY KEY AUTOINCREMENT,
    Material_Name VARCHAR(128)
);
CREATE INDEX tblMaterial_Name_index ON tblMaterial (Material_Name);

CREATE TABLE tblRazmer (
    id_Razmer   INTEGER PRIMARY KEY AUTOINCREMENT,
    Razmer_Name VARCHAR(128)
);
CREATE INDEX tblRazmer_Name_index ON tblRazmer (Razmer_Name);

-- The journal: one row per goods card. The id_ columns name reference rows; the base does
-- not enforce that they exist (a card whose entry was deleted shows empty texts).
CREATE TABLE tblCard (
    ID_CARD       INTEGER PRIMARY KEY AUTOINCREMENT,
    Card_Group    VARCHAR(50),
    Card_Name     VARCHAR(50),
    Card_Price    REAL,
    Card_Unit     VARCHAR(20),
    Tag           INTEGER,
    DateChange    DATETIME,
    id_Country    INTEGER,
    id_Contragent INTEGER,
    Articul       VARCHAR(50),
    id_Mark       INTEGER,
    Sertificat    VARCHAR(128),
    Text1         VARCHAR(50),
    Text2         VARCHAR(50),
    Text3         VARCHAR(50),
    Memo          TEXT,
    Barcode       VARCHAR(50),
    id_Material   INTEGER,
    id_Razmer     INTEGER
);
-- The goods-group list reads the distinct groups of the whole journal.
CREATE INDEX tblCard_Card_Group_index ON tblCard (Card_Group);

-- Since version 2: every change of a card's price (Old_Price is empty for a new card), written
-- in the same transaction as the card.
CREATE TABLE tblPriceHistory (
    id_PriceHistory INTEGER PRIMARY KEY AUTOINCREMENT,
    ID_CARD         INTEGER,
    Old_Price       REAL,
    New_Price       REAL,
    Changed_At      DATETIME
);
CREATE INDEX tblPriceHistory_Card_index ON tblPriceHistory (ID_CARD, Changed_At);

-- Since version 2: the price on each card's last printed tag.
CREATE TABLE tblTagPrinted (
    ID_CARD       INTEGER PRIMARY KEY,
    Printed_Price REAL,
    Printed_At    DATETIME
);

-- Since version 3: marking codes, one row per item, kept as received with the group separators
-- normalised to the real character 0x1D. ID_CARD is empty while no card has the code's GTIN.
CREATE TABLE tblMarkCode (
    id_MarkCode INTEGER PRIMARY KEY AUTOINCREMENT,
    Code        VARCHAR(255),
    GTIN        VARCHAR(14),
    ID_CARD     INTEGER,
    Imported_At DATETIME,
    Printed_At  DATETIME
);
CREATE UNIQUE INDEX tblMarkCode_Code_index ON tblMarkCode (Code);
CREATE INDEX tblMarkCode_Card_index ON tblMarkCode (ID_CARD);
CREATE INDEX tblMarkCode_GTIN_index ON tblMarkCode (GTIN);
