# Run layouts: read structures and sample sheets.

parse_rs <- KorvanixTools:::parse_read_structure
check_rs <- KorvanixTools:::check_read_structure

# A sheet's lines written to a temporary file (raw bytes, so that a test
# controls line ends and byte order marks), and its path.
sheet_file <- function(lines, eol = "\n", bom = FALSE, env = parent.frame()) {
    path <- withr::local_tempfile(fileext = ".csv", .local_envir = env)
    bytes <- charToRaw(paste0(paste(lines, collapse = eol), eol))
    if (bom) bytes <- c(as.raw(c(0xEF, 0xBB, 0xBF)), bytes)
    writeBin(bytes, path)
    path
}

sheet_error <- function(path) {
    tryCatch({
        read_sample_sheet(path)
        NA_character_
    }, error = conditionMessage)
}

test_that("read structures parse into their segments", {
    # structure, kinds, offsets, lengths (NA: the rest of the read)
    cases <- list(
        list("8M+T", c("M", "T"), c(0L, 8L), c(8L, NA)),
        list("8B", "B", 0L, 8L),
        list("4S8B+T", c("S", "B", "T"), c(0L, 4L, 12L), c(4L, 8L, NA)),
        list("+T", "T", 0L, NA_integer_),
        list("+B", "B", 0L, NA_integer_),
        list("8M92T", c("M", "T"), c(0L, 8L), c(8L, 92L)),
        list("2S8B", c("S", "B"), c(0L, 2L), c(2L, 8L)),
        # lowercase kinds read as uppercase, as bases do; leading zeros are
        # only digits
        list("8m+t", c("M", "T"), c(0L, 8L), c(8L, NA)),
        list("08B", "B", 0L, 8L),
        list("1T1T", c("T", "T"), c(0L, 1L), c(1L, 1L)),
        list("2147483647T", "T", 0L, 2147483647L)
    )
    for (case in cases) {
        parsed <- parse_rs(case[[1]])
        expect_identical(parsed, data.frame(kind = case[[2]], offset = case[[3]],
                                            length = as.integer(case[[4]])),
                         label = case[[1]])
    }
})

test_that("read structures split reads: fixed segments must fit, '+' takes the rest", {
    # structure, read length, offsets, lengths; NULL: the read cannot be split
    cases <- list(
        list("8M+T", 100, c(0L, 8L), c(8L, 92L)),
        list("8M+T", 8, c(0L, 8L), c(8L, 0L)),       # the rest may be empty
        list("8M+T", 7, NULL),                       # a UMI cut short is no UMI
        list("4S8B+T", 11, NULL),
        list("4S8B+T", 12, c(0L, 4L, 12L), c(4L, 8L, 0L)),
        list("8B", 10, 0L, 8L),                      # bases past the structure are in no segment
        list("8B", 8, 0L, 8L),
        list("8B", 0, NULL),
        list("+B", 0, 0L, 0L),
        list("+T", 151, 0L, 151L),
        list("8M92T", 100, c(0L, 8L), c(8L, 92L)),
        list("8M92T", 99, NULL)
    )
    for (case in cases) {
        split <- parse_rs(case[[1]], read_length = case[[2]])
        label <- paste(case[[1]], "on", case[[2]], "bases")
        if (is.null(case[[3]])) {
            expect_null(split, label = label)
        } else {
            expect_identical(split$offset, case[[3]], label = label)
            expect_identical(split$length, case[[4]], label = label)
        }
    }
    expect_error(parse_rs("8B", read_length = -1), "`read_length` must be one whole number")
    expect_error(parse_rs("8B", read_length = 2^31), "`read_length` must be at most 2147483647")
})

test_that("malformed read structures name the structure and the position", {
    # structure, message fragment (fixed text)
    cases <- list(
        c("", "Read structure '': empty"),
        c("8X+T", "Read structure '8X+T': unknown segment kind 'X' at position 2; kinds are T, B, M, S."),
        c("0T", "a segment of length 0 at position 1"),
        c("8B00T", "a segment of length 0 at position 3"),
        c("T", "segment kind 'T' at position 1 has no length before it"),
        c("8BT", "segment kind 'T' at position 3 has no length"),
        c("+T8B", "the segment '+T' takes the rest of the read and must be the last, but '8' follows at position 3"),
        c("+T+B", "'+T' takes the rest of the read and must be the last, but '+' follows"),
        c("8B8", "the length at position 3 has no segment kind after it"),
        c("+", "the length at position 1 has no segment kind"),
        c("2147483648T", "the length at position 1 exceeds 2147483647"),
        c("99999999999999999999999T", "the length at position 1 exceeds"),
        c("2147483647T1B", "the fixed segments take more than 2147483647 bases"),
        c("8B ", "unexpected ' ' at position 3"),
        c(" 8B", "unexpected ' ' at position 1"),
        c("8+T", "unknown segment kind '+' at position 2"),
        c("8B\t+T", "unexpected '\\x09' at position 3")
    )
    for (case in cases) {
        message <- tryCatch(parse_rs(case[1]), error = conditionMessage)
        expect_true(grepl(case[2], message, fixed = TRUE),
                    label = paste0(case[1], " gives \"", message, "\""))
    }
    expect_error(parse_rs(NA_character_), "`x` must be one read structure")
    expect_error(parse_rs(c("8B", "+T")), "`x` must be one read structure")
})

test_that("read_structure arguments are checked and completed with the defaults", {
    expect_identical(check_rs(NULL, quote(f())),
                     c(R1 = "+T", R2 = "+T", I1 = "+B", I2 = "+B"))
    expect_identical(check_rs(c(I1 = "8b", R1 = "08m+t"), quote(f())),
                     c(R1 = "8M+T", R2 = "+T", I1 = "8B", I2 = "+B"))
    f <- function(read_structure) check_rs(read_structure, sys.call())
    # argument, message (a regular expression)
    cases <- list(
        list(c(R3 = "+T"), "`read_structure` has the name \"R3\"; names are R1, R2, I1, I2"),
        list(c(R1 = "+T", r2 = "+T"), "has the name \"r2\""),
        list("+T", "`read_structure` needs a name for every element"),
        list(c(R1 = "+T", "8B"), "needs a name for every element"),
        list(c(R1 = "+T", R1 = "8M+T"), "`read_structure` names R1 twice"),
        list(c(I1 = NA_character_), "`read_structure` element I1 is NA"),
        list(list(R1 = "+T"), "must be a named character vector .* not an object of class \"list\""),
        list(c(I2 = "8X"), "`read_structure` element I2: Read structure '8X': unknown segment kind 'X'")
    )
    for (case in cases) {
        condition <- tryCatch(f(case[[1]]), error = function(c) c)
        expect_match(conditionMessage(condition), case[[2]], label = deparse(case[[1]]))
        expect_identical(conditionCall(condition)[[1]], quote(f))
    }
})

test_that("a v1 sheet with one index and lanes", {
    path <- sheet_file(c(
        "[Header]", "IEMFileVersion,4", "Date,1/2/2024", "",
        "[Reads]", "151", "151", "",
        "[Settings]", "Adapter,AGATCGGAAGAGC", "",
        "[Data]",
        "Lane,Sample_ID,Sample_Name,I7_Index_ID,index,Description",
        "1,S1,one,D701,acgtacgt,first",
        "1,S2,two,D702,TGCATGCA,",
        "2,S1,one,D701,ACGTACGT,same sample and index in another lane",
        "2,S3,three,D703,ACGTNNNN,"))
    sheet <- read_sample_sheet(path)
    expect_identical(sheet$sample, c("S1", "S2", "S1", "S3"))
    expect_identical(sheet$index, c("ACGTACGT", "TGCATGCA", "ACGTACGT", "ACGTNNNN"))
    expect_identical(sheet$index2, rep(NA_character_, 4))
    expect_identical(sheet$lane, c(1L, 1L, 2L, 2L))
    expect_identical(attr(sheet, "version"), 1L)
    expect_null(attr(sheet, "read_structure"))
    expect_null(attr(sheet, "max_distance"))
})

test_that("a v1 sheet with dual indexes and no lanes", {
    path <- sheet_file(c(
        "[Data]",
        "sample_id,INDEX,Index2",
        "A,ACGT,TTGG",
        "B,ACGT,TTGC",
        "C,GGGG,TTGG"))
    sheet <- read_sample_sheet(path)
    expect_identical(sheet, structure(
        data.frame(sample = c("A", "B", "C"), index = c("ACGT", "ACGT", "GGGG"),
                   index2 = c("TTGG", "TTGC", "TTGG"), lane = rep(NA_integer_, 3)),
        version = 1L))
})

test_that("a v2 sheet gives its read structures and mismatches", {
    path <- sheet_file(c(
        "[Header]", "FileFormatVersion,2", "RunName,run",
        "[Reads]", "Read1Cycles,100", "Read2Cycles,100", "Index1Cycles,8", "Index2Cycles,10",
        "[BCLConvert_Settings]", "SoftwareVersion,4.0",
        "OverrideCycles,U8Y92;I8;N2I8;Y100",
        "BarcodeMismatchesIndex1,1", "BarcodeMismatchesIndex2,0",
        "[BCLConvert_Data]",
        "Lane,Sample_ID,Index,Index2",
        "1,S1,ACGTACGT,TTGGCCAA",
        "1,S2,TGCATGCA,AACCGGTT",
        "[Cloud_Data]", "Sample_ID,ProjectName", "S1,p"))
    sheet <- read_sample_sheet(path)
    expect_identical(sheet$sample, c("S1", "S2"))
    expect_identical(sheet$index2, c("TTGGCCAA", "AACCGGTT"))
    expect_identical(sheet$lane, c(1L, 1L))
    expect_identical(attr(sheet, "version"), 2L)
    expect_identical(attr(sheet, "read_structure"),
                     c(R1 = "8M92T", I1 = "8B", I2 = "2S8B", R2 = "100T"))
    expect_identical(attr(sheet, "max_distance"), c(index = 1L, index2 = 0L))
})

test_that("OverrideCycles entries map to R1, I1, I2, R2", {
    # value, read structures
    cases <- list(
        list("Y151", c(R1 = "151T")),
        list("Y151;I8", c(R1 = "151T", I1 = "8B")),
        list("Y151;Y151", c(R1 = "151T", R2 = "151T")),
        list("Y151;I8;I8", c(R1 = "151T", I1 = "8B", I2 = "8B")),
        list("Y151;I8;Y151", c(R1 = "151T", I1 = "8B", R2 = "151T")),
        list("y50n1; i8u9 ;Y50", c(R1 = "50T1S", I1 = "8B9M", R2 = "50T")),
        list("U12;I8;Y100", c(R1 = "12M", I1 = "8B", R2 = "100T"))
    )
    for (case in cases) {
        path <- sheet_file(c("[BCLConvert_Settings]", paste0("OverrideCycles,", case[[1]]),
                             "BarcodeMismatchesIndex2,2",
                             "[BCLConvert_Data]", "Sample_ID,Index", "S1,ACGT"))
        sheet <- read_sample_sheet(path)
        expect_identical(attr(sheet, "read_structure"), case[[2]], label = case[[1]])
        expect_identical(attr(sheet, "max_distance"), c(index = NA, index2 = 2L))
    }
})

test_that("spreadsheet exports: BOM, CRLF, trailing commas, quotes, blank lines", {
    path <- sheet_file(c(
        "[Header],,,,",
        "IEMFileVersion,4,,,",
        ",,,,",
        "[Data],,,,",
        "Lane,Sample_ID,\"Sample_Name\",index,index2,,",
        "1, S1 ,\"one, with a comma\",\"acgt\",TTGG,,",
        "",
        "1,\"S \"\"2\"\"\",\"\",ACGA,TTGG,,",
        "2,M\u00fcller,,ACGA,TTGG,,",
        ",,,,,,"), eol = "\r\n", bom = TRUE)
    sheet <- read_sample_sheet(path)
    expect_identical(sheet$sample, c("S1", "S \"2\"", "M\u00fcller"))
    expect_identical(sheet$index, c("ACGT", "ACGA", "ACGA"))
    expect_identical(sheet$index2, rep("TTGG", 3))
    expect_identical(sheet$lane, c(1L, 1L, 2L))
})

test_that("malformed sheets stop with their line and what is wrong there", {
    data <- function(...) c("[Data]", ...)
    # lines, message fragment (fixed text); line numbers from 1
    cases <- list(
        list(c("[Header]", "x,1"), "no [Data] or [BCLConvert_Data] section."),
        list(c("Sample_ID,index", "S1,ACGT"), "no [Data] or [BCLConvert_Data] section."),
        list(c("[Data]", ",,"), "line 1: the [Data] section has no header row."),
        list(data("Sample_ID,index"), "line 2: the [Data] section has no samples"),
        list(data("Sample_Name,index", "a,ACGT"), "line 2: no Sample_ID column in the [Data] header."),
        list(c("[BCLConvert_Data]", "Sample_ID,Lane", "a,1"),
             "line 2: no Index column in the [BCLConvert_Data] header."),
        list(data("Sample_ID,index,Index", "a,ACGT,ACGT"), "line 2: two 'Index' columns"),
        list(data("Sample_ID,Sample_Name,index,index2,Description", "S1,x,ACGT"),
             "line 3: 3 fields where the header (line 2) has 5."),
        list(data("Sample_ID,index", "S1,ACGT,extra"), "line 3: 3 fields where the header (line 2) has 2."),
        list(data("Sample_ID,index", "S1,ACGT", "S2,ACGX"),
             "line 4: index 'ACGX' has a letter other than A, C, G, T, N."),
        list(data("Sample_ID,index,index2", "S1,ACGT,AC-T"), "line 3: index2 'AC-T' has a letter other"),
        list(data("Sample_ID,index", "S1,AC GT"), "line 3: index 'AC GT' has a letter other"),
        list(data("Sample_ID,index", ",ACGT"), "line 3: no Sample_ID."),
        list(data("Sample_ID,index", "S1,"), "line 3: sample 'S1' has no index."),
        list(data("Sample_ID,index,index2", "S1,ACGT,GG", "S2,TTTT,"),
             "line 4: sample 'S2' has no index2, but others have one (line 3)."),
        list(data("Lane,Sample_ID,index", "1,S1,ACGT", "x,S2,TTTT"),
             "line 4: lane 'x' is not a whole number from 1"),
        list(data("Lane,Sample_ID,index", "0,S1,ACGT"), "line 3: lane '0' is not a whole number"),
        list(data("Lane,Sample_ID,index", ",S1,ACGT"), "line 3: lane '' is not"),
        list(data("Lane,Sample_ID,index", "1,S1,ACGT", "2,S2,GGGG", "1,S1,TTTT"),
             "line 5: sample 'S1' appears twice in lane 1 (also line 3) with different indexes."),
        list(data("Lane,Sample_ID,index", "1,S1,ACGT", "1,S1,ACGT"),
             "line 4: sample 'S1' appears twice in lane 1 (also line 3)."),
        list(data("Sample_ID,index", "S1,ACGT", "S1,GGGG"), "line 4: sample 'S1' appears twice (also line 3)"),
        list(data("Lane,Sample_ID,index,index2", "1,S1,ACGT,GGGG", "1,S2,acgt,GGGG"),
             "line 4: samples 'S2' and 'S1' (line 3) have the same indexes ACGT+GGGG in lane 1"),
        list(data("Sample_ID,index", "S1,ACGT", "S2,ACGT"),
             "line 4: samples 'S2' and 'S1' (line 3) have the same index ACGT;"),
        list(data("Sample_ID,index", "\"S1,ACGT"), "line 3: field 1 opens a quote that the line does not close."),
        list(data("Sample_ID,index", "\"S1\"x,ACGT"), "line 3: text after the closing quote of field 1."),
        list(c("[Data]", "Sample_ID,index", "S1,ACGT", "[Data]"),
             "line 4: a second [Data] section; the first is on line 1."),
        list(c("[BCLConvert_Data]", "Sample_ID,Index", "S1,ACGT", "[Data]"),
             "line 4: a [BCLConvert_Data] and a [Data] section (line 1)"),
        list(c("[Settings]", "OverrideCycles,Y151;I8;Y151;I8", data("Sample_ID,index", "S1,ACGT")),
             "line 2: OverrideCycles 'Y151;I8;Y151;I8': entry 4 follows read 2"),
        list(c("[Settings]", "OverrideCycles,Y151;I8;I8;I8", data("Sample_ID,index", "S1,ACGT")),
             "entry 4 would be a third index read"),
        list(c("[Settings]", "OverrideCycles,Y151;X8", data("Sample_ID,index", "S1,ACGT")),
             "line 2: OverrideCycles 'Y151;X8': unknown cycle kind 'X' in entry 2; kinds are Y, I, U, N."),
        list(c("[Settings]", "OverrideCycles,Y151;;I8", data("Sample_ID,index", "S1,ACGT")), "entry 2 is empty."),
        list(c("[Settings]", "OverrideCycles,Y151;I", data("Sample_ID,index", "S1,ACGT")),
             "cycle kind 'I' in entry 2 has no count after it."),
        list(c("[Settings]", "OverrideCycles,151", data("Sample_ID,index", "S1,ACGT")),
             "a count with no cycle kind before it in entry 1."),
        list(c("[Settings]", "OverrideCycles,Y0", data("Sample_ID,index", "S1,ACGT")), "a count of 0 in entry 1."),
        list(c("[Settings]", "OverrideCycles,Y2147483647N1", data("Sample_ID,index", "S1,ACGT")),
             "entry 1 has more than 2147483647 cycles."),
        list(c("[Settings]", "BarcodeMismatchesIndex1,-1", data("Sample_ID,index", "S1,ACGT")),
             "line 2: BarcodeMismatchesIndex1 '-1' is not a whole number from 0"),
        list(c("[Settings]", "OverrideCycles,Y151", "[BCLConvert_Settings]", "overridecycles,Y151",
               data("Sample_ID,index", "S1,ACGT")),
             "line 4: overridecycles is given twice; the first is on line 2.")
    )
    for (case in cases) {
        message <- sheet_error(sheet_file(case[[1]]))
        expect_true(grepl(case[[2]], message, fixed = TRUE),
                    label = paste0(paste(case[[1]], collapse = " / "), " gives \"", message, "\""))
        expect_true(startsWith(message, "Sample sheet '"), label = message)
    }
})

test_that("sheets that are no CSV text, and bad paths", {
    path <- withr::local_tempfile(fileext = ".csv")
    writeBin(as.raw(c(0xFF, 0xFE, 0x5B, 0x00, 0x44, 0x00)), path)
    expect_match(sheet_error(path), "UTF-16 text; save the sheet as CSV in UTF-8.", fixed = TRUE)
    writeBin(c(charToRaw("[Data]\nSample_ID,index\nS1,AC"), as.raw(0), charToRaw("GT\n")), path)
    expect_match(sheet_error(path), "line 3: a NUL byte", fixed = TRUE)

    expect_error(read_sample_sheet(file.path(tempdir(), "no-such-sheet.csv")), "`path` .* is not a file")
    expect_error(read_sample_sheet(tempdir()), "`path` .* is not a file")
    expect_error(read_sample_sheet(c("a", "b")), "`path` must be one file path")
    condition <- tryCatch(read_sample_sheet(sheet_file("[Header]")), error = function(c) c)
    expect_identical(conditionCall(condition)[[1]], quote(read_sample_sheet))
})
