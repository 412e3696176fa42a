/*
 * Reads a car's parameter text, keyword by keyword, straight into the CarInfo records of the cars
 * in CurrentCarList. ReadCarBlock checks that list, then hands each keyword either to a sub-block
 * reader or to a rule table, where a rule gives the keyword's kind and the place of its field.
 * From there a value takes one path: ReadField parses it, CheckField refuses what must not be
 * stored, and StoreIntoParts writes it to each listed part of each listed car. A refused value is
 * logged and reading goes on, while a failure ends the block and leaves the values already stored.
 */
#include "cars/car_parameters.h"

#include "maths/matrix.h"
#include "shell/log.h"
#include "shell/message_boxes.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

// The table indices of the cars that a block is read into. It has to be filled before ReadCarBlock
// is called: in this starting state types is null, so CurrentCarListIsValid refuses it.
CarTypeList CurrentCarList = {nullptr, 0, 0};

namespace
{
// Lies outside 0 to 255, the range GetChar returns for real bytes, so no character can be mistaken
// for it.
constexpr int END_OF_TEXT = -1;
constexpr const char* INIT_ERROR_TITLE = "Initialisation Error";

// What reading one value came to.
enum ValueOutcome
{
    VALUE_READ,   // store it
    VALUE_KEPT,   // not stored; reading goes on
    VALUE_FAILED, // a box was shown; the block fails
    VALUE_END,    // the text ended where a value was expected; the block ends
};

// The part numbers named before the block that is being read.
int32_t ModelList[CAR_MODEL_SLOT_COUNT];
// The corner lists and their counts carry state from ReadPartList to the block reader of the same
// part. ReadWheelBlock and its like take no list argument, so the list must have been read just
// before them.
int32_t WheelList[CAR_CORNER_COUNT];
int32_t SpringList[CAR_CORNER_COUNT];
int32_t AxleList[CAR_CORNER_COUNT];
int32_t PinList[CAR_CORNER_COUNT];
int WheelListCount = 0;
int SpringListCount = 0;
int AxleListCount = 0;
int PinListCount = 0;

// A 0xFF byte ends the text just as the size does. Neither case moves the position, so further
// calls keep giving END_OF_TEXT.
int GetChar(CarTextStream* file)
{
    if (file->at >= file->size)
    {
        return END_OF_TEXT;
    }
    unsigned char c = static_cast<unsigned char>(file->data[file->at]);
    if (c == 0xFF)
    {
        return END_OF_TEXT;
    }
    ++file->at;
    return c;
}

// The end of the text is not put back, because GetChar did not step over it; stepping back there
// would repeat the last real character.
void UngetChar(int c, CarTextStream* file)
{
    if (c != END_OF_TEXT && file->at > 0)
    {
        --file->at;
    }
}

int PeekChar(CarTextStream* file)
{
    int c = GetChar(file);
    UngetChar(c, file);
    return c;
}

bool IsSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A brace ends a word even without white space, so "1.5}" gives "1.5" and leaves the brace for the
// next read. A semicolon does not: it begins a comment only where a token could start.
bool EndsToken(int c)
{
    return c == END_OF_TEXT || IsSpace(c) || c == ',' || c == '{' || c == '}';
}

// Leaves commas and comments in place, unlike SkipSeparators. ReadNumberList depends on this,
// since a comma there tells that the list goes on.
void SkipWhiteSpace(CarTextStream* file)
{
    int c;
    while ((c = GetChar(file)) != END_OF_TEXT && IsSpace(c))
    {
    }
    UngetChar(c, file);
}

// White space, commas and comments up to the next token.
void SkipSeparators(CarTextStream* file)
{
    // Loops because separators and comments can alternate: after a comment's line end there may be
    // more white space or another comment.
    for (;;)
    {
        int c = GetChar(file);
        if (c == ';')
        {
            while ((c = GetChar(file)) != END_OF_TEXT && c != '\n')
            {
            }
            continue;
        }
        if (c == END_OF_TEXT || !(IsSpace(c) || c == ','))
        {
            UngetChar(c, file);
            return;
        }
    }
}

// The keyword is cut to 64 characters because it can be a whole token from the text; this leaves
// room in the line for the reason and the ending.
void LogRefusal(const char* keyword, const char* why)
{
    char line[192];
    snprintf(line, sizeof(line), "Car parameters: %.64s %s; the value before is kept\n", keyword,
             why);
    AppendToLog(line);
}

// Turns ReadToken's result into an outcome. The end of the text is no failure here: VALUE_END lets
// the block finish with what it has, while a word too long shows its box and fails it.
ValueOutcome TokenOutcome(int read)
{
    if (read == CAR_TOKEN_TOO_LONG)
    {
        ShowInitError("Word too long");
        return VALUE_FAILED;
    }
    return read ? VALUE_READ : VALUE_END;
}

// Takes an optional sign and then digits, and stops at the first other character, which stays in
// the text. That is how "0-3" can be read as a number, a dash and another number. The value is
// written only for VALUE_READ.
ValueOutcome ReadIntegerValue(int32_t* value, CarTextStream* file)
{
    SkipWhiteSpace(file);
    // Taken after the white space and before the sign, so that going back to it also returns a
    // sign that no digit followed.
    size_t start = file->at;
    int c = GetChar(file);
    if (c == END_OF_TEXT)
    {
        ShowInitError("Could not read integer");
        return VALUE_FAILED;
    }
    bool negative = false;
    if (c == '-' || c == '+')
    {
        negative = c == '-';
        c = GetChar(file);
    }
    if (c == END_OF_TEXT || c < '0' || c > '9')
    {
        // Not a number: it is read again as the next word.
        file->at = start;
        return VALUE_KEPT;
    }
    int64_t number = 0;
    bool tooLarge = false;
    while (c != END_OF_TEXT && c >= '0' && c <= '9')
    {
        number = number * 10 + (c - '0');
        // Clamping at each digit keeps the 64-bit sum from overflowing however many digits follow,
        // and the loop still consumes them all. The limit applies before the sign, so the lowest
        // number accepted is -2147483647.
        if (number > INT32_MAX)
        {
            tooLarge = true;
            number = INT32_MAX;
        }
        c = GetChar(file);
    }
    UngetChar(c, file);
    if (tooLarge)
    {
        LogRefusal("integer", "is out of range");
        return VALUE_KEPT;
    }
    *value = static_cast<int32_t>(negative ? -number : number);
    return VALUE_READ;
}

// Like atof: the longest number at the start of the token, 0 when there is none.
ValueOutcome ReadRealValue(float* value, CarTextStream* file)
{
    // The whole token is consumed even when it is no number, in contrast to ReadIntegerValue,
    // which gives such a word back.
    char token[CAR_TOKEN_LENGTH];
    ValueOutcome outcome = TokenOutcome(ReadToken(token, file));
    if (outcome != VALUE_READ)
    {
        return outcome;
    }
    double number = strtod(token, nullptr);
    float f = static_cast<float>(number);
    // strtod also accepts words such as "inf" and "nan"; neither may reach a car's fields.
    if (!std::isfinite(f))
    {
        LogRefusal(token, "is not a finite number");
        return VALUE_KEPT;
    }
    *value = f;
    return VALUE_READ;
}

// Reads x, y and z and stores them together or not at all. The text ending inside the vector is a
// failure with the caller's box, not the quiet VALUE_END of a single number.
ValueOutcome ReadVectorValue(Vector* value, CarTextStream* file, const char* box)
{
    float parts[3];
    bool kept = false;
    for (float& part : parts)
    {
        ValueOutcome outcome = ReadRealValue(&part, file);
        if (outcome == VALUE_FAILED)
        {
            return outcome;
        }
        if (outcome == VALUE_END)
        {
            ShowInitError(box);
            return VALUE_FAILED;
        }
        // A refused number does not stop the loop: the remaining ones are still consumed, so that
        // they are not taken for keywords afterwards.
        kept = kept || outcome == VALUE_KEPT;
    }
    if (kept)
    {
        return VALUE_KEPT;
    }
    *value = {parts[0], parts[1], parts[2]};
    return VALUE_READ;
}

// Reads the rows right, up and look, nine numbers in all, into a local matrix. A row with a
// refused number lets the later rows be read but keeps the old matrix whole; a failed row ends the
// reading at once.
ValueOutcome ReadMatrixValue(Matrix* value, CarTextStream* file)
{
    Matrix m;
    ValueOutcome rows[3] = {ReadVectorValue(&m.right, file, "Could not read Matrix"),
                            VALUE_READ, VALUE_READ};
    if (rows[0] == VALUE_FAILED)
    {
        return VALUE_FAILED;
    }
    rows[1] = ReadVectorValue(&m.up, file, "Could not read Matrix");
    if (rows[1] == VALUE_FAILED)
    {
        return VALUE_FAILED;
    }
    rows[2] = ReadVectorValue(&m.look, file, "Could not read Matrix");
    if (rows[2] == VALUE_FAILED)
    {
        return VALUE_FAILED;
    }
    if (rows[0] != VALUE_READ || rows[1] != VALUE_READ || rows[2] != VALUE_READ)
    {
        return VALUE_KEPT;
    }
    *value = m;
    return VALUE_READ;
}

// TRUE, 1 and YES in any case give 1. Each other word counts as 0 and is no error.
ValueOutcome ReadBooleanValue(int32_t* value, CarTextStream* file)
{
    char token[CAR_TOKEN_LENGTH];
    ValueOutcome outcome = TokenOutcome(ReadToken(token, file));
    if (outcome != VALUE_READ)
    {
        return outcome;
    }
    *value = KeywordEquals(token, "TRUE") || KeywordEquals(token, "1") ||
             KeywordEquals(token, "YES");
    return VALUE_READ;
}

// The length of at least 2 keeps a lone opening quote from passing as its own closing quote.
bool EndsWith(const char* text, char c)
{
    size_t length = strlen(text);
    return length >= 2 && text[length - 1] == c;
}

// Reads a bare word or a quoted name that may contain spaces. The buffer must hold
// CAR_TOKEN_LENGTH characters, for it is also the place where the pieces are joined. A missing
// name is a failure with its own box, so VALUE_END does not come from here.
ValueOutcome ReadFileNameValue(char* buffer, CarTextStream* file)
{
    int read = ReadToken(buffer, file);
    if (read == 0)
    {
        ShowInitError("Could not find file name");
        return VALUE_FAILED;
    }
    ValueOutcome outcome = TokenOutcome(read);
    if (outcome != VALUE_READ)
    {
        return outcome;
    }
    char quote = buffer[0];
    // A quoted name reaches this point as its first piece only. For "my car.bmp" in quotes the
    // buffer holds the quote and my; the loop adds the space, then the piece car.bmp with its
    // closing quote, which ends it.
    if (quote == '"' || quote == '\'')
    {
        size_t length = strlen(buffer);
        while (!EndsWith(buffer, quote))
        {
            // The white space between the pieces belongs to the string; commas do not.
            int c;
            while ((c = GetChar(file)) != END_OF_TEXT && (IsSpace(c) || c == ','))
            {
                // Keeps one place free for the terminator that is written after each added
                // character.
                if (c != ',' && length + 1 < static_cast<size_t>(CAR_TOKEN_LENGTH))
                {
                    buffer[length++] = static_cast<char>(c);
                    buffer[length] = 0;
                }
                else if (c != ',')
                {
                    ShowInitError("Word too long");
                    return VALUE_FAILED;
                }
            }
            UngetChar(c, file);
            char piece[CAR_TOKEN_LENGTH];
            read = ReadToken(piece, file);
            if (read == 0)
            {
                ShowInitError("Could not find file name");
                return VALUE_FAILED;
            }
            // The joined length must stay below CAR_TOKEN_LENGTH so that strcpy has room for the
            // terminator too.
            if (read == CAR_TOKEN_TOO_LONG || length + strlen(piece) >= CAR_TOKEN_LENGTH)
            {
                ShowInitError("Word too long");
                return VALUE_FAILED;
            }
            strcpy(buffer + length, piece);
            length += strlen(piece);
        }
        // Drops both quotes: the text moves down by one and ends two characters sooner. In the
        // example 12 characters become 10.
        memmove(buffer, buffer + 1, length - 2);
        buffer[length - 2] = 0;
    }
    // These words stand for no file. They become an empty text, which IsDataRelativePath accepts
    // and StoreText turns into a cleared field.
    if (KeywordEquals(buffer, "NULL") || KeywordEquals(buffer, "NONE") ||
        KeywordEquals(buffer, "0"))
    {
        buffer[0] = 0;
    }
    return VALUE_READ;
}

// How a keyword's value is read, checked and stored.
enum FieldKind
{
    FIELD_REAL,
    FIELD_DIVISOR,     // a number later code divides by: never 0
    FIELD_MPH,         // a speed in mph kept in units a second, never 0
    FIELD_STEER_RATIO, // never 0 for wheel 0, which gives the steering scale
    FIELD_ZERO_REAL,   // read, and 0 is stored
    FIELD_INTEGER,
    FIELD_MODEL_NUMBER, // a model slot or -1
    FIELD_BOOLEAN,
    FIELD_ZERO_BOOLEAN, // read, and 0 is stored
    FIELD_VECTOR,
    FIELD_MATRIX, // never singular
    FIELD_PATH,   // a data path, below the data root
    FIELD_NAME,
    FIELD_COLOUR, // three integers
};

// Ties a keyword to a field. The kind must suit the field's real type, because StoreField copies a
// size chosen by kind alone to the offset, with no check by the compiler.
struct FieldRule
{
    const char* keyword;
    FieldKind kind;
    size_t offset;
};

// Holds one parsed value between reading and storing; the rule's kind tells which member is in
// use. Booleans, model numbers and packed colours all use integer, paths and names use text.
struct FieldValue
{
    int32_t integer;
    float real;
    Vector vector;
    Matrix matrix;
    char text[CAR_TOKEN_LENGTH];
};

// The parts of one car a block's values go to.
struct PartTargets
{
    // Part number n begins at base + n * stride within CarInfo. A null list stands for part 0,
    // which suits the parts a car has once; their stride then has no effect.
    size_t base;   // of the first part within CarInfo
    size_t stride; // between parts
    const int32_t* list;
    int count;
};

// Offsets count from CarInfo for a car's own fields and from the part's struct for the others,
// matching the base that the caller puts in PartTargets.
#define CAR_FIELD(keyword, kind, field) {keyword, kind, offsetof(CarInfo, field)}
#define PART_FIELD(keyword, kind, type, field) {keyword, kind, offsetof(type, field)}

// Keywords followed by a single value of the car itself. MODEL is not here because a list of slots
// comes before its value; ReadCarBlock also tests it and the sub-block names before this table.
const FieldRule CarFields[] = {
    CAR_FIELD("TPAGE", FIELD_PATH, TPageFile),
    CAR_FIELD("COLL", FIELD_PATH, CollFile),
    CAR_FIELD("ENVRGB", FIELD_COLOUR, EnvRgb),
    CAR_FIELD("NAME", FIELD_NAME, Name),
    CAR_FIELD("STEERRATE", FIELD_REAL, SteerRate),
    CAR_FIELD("STEERMOD", FIELD_REAL, SteerMod),
    CAR_FIELD("ENGINERATE", FIELD_REAL, EngineRate),
    CAR_FIELD("TOPSPEED", FIELD_MPH, TopSpeed),
    CAR_FIELD("MAXREVS", FIELD_MPH, MaxRevs),
    CAR_FIELD("DOWNFORCEMOD", FIELD_REAL, DownForceMod),
    CAR_FIELD("COM", FIELD_VECTOR, CoM),
    CAR_FIELD("WEAPON", FIELD_VECTOR, WeaponOffset),
    CAR_FIELD("BESTTIME", FIELD_BOOLEAN, BestTime),
    CAR_FIELD("SELECTABLE", FIELD_ZERO_BOOLEAN, Selectable),
    CAR_FIELD("OBTAIN", FIELD_INTEGER, Obtain),
    CAR_FIELD("CLASS", FIELD_INTEGER, Class),
    CAR_FIELD("RATING", FIELD_INTEGER, Rating),
    CAR_FIELD("TRANS", FIELD_INTEGER, Trans),
    CAR_FIELD("TOPEND", FIELD_DIVISOR, TopEnd),
    CAR_FIELD("ACC", FIELD_REAL, Acc),
    CAR_FIELD("WEIGHT", FIELD_REAL, Weight),
    CAR_FIELD("Handling", FIELD_REAL, Handling),
};

const FieldRule BodyFields[] = {
    PART_FIELD("MODELNUM", FIELD_MODEL_NUMBER, BodyInfo, ModelNum),
    PART_FIELD("OFFSET", FIELD_VECTOR, BodyInfo, Offset),
    PART_FIELD("MASS", FIELD_DIVISOR, BodyInfo, Mass),
    PART_FIELD("INERTIA", FIELD_MATRIX, BodyInfo, Inertia),
    PART_FIELD("GRAVITY", FIELD_REAL, BodyInfo, Gravity),
    PART_FIELD("HARDNESS", FIELD_REAL, BodyInfo, Hardness),
    PART_FIELD("RESISTANCE", FIELD_REAL, BodyInfo, Resistance),
    PART_FIELD("ANGRES", FIELD_REAL, BodyInfo, AngRes),
    PART_FIELD("RESMOD", FIELD_REAL, BodyInfo, ResMod),
    PART_FIELD("STATICFRICTION", FIELD_REAL, BodyInfo, StaticFriction),
    PART_FIELD("KINETICFRICTION", FIELD_REAL, BodyInfo, KineticFriction),
    PART_FIELD("GRIP", FIELD_REAL, BodyInfo, Grip),
};

// One block can set several wheels: each value goes to all the wheels in WheelList. STEERRATIO has
// a kind of its own because whether 0 is allowed depends on the wheel it goes to.
const FieldRule WheelFields[] = {
    PART_FIELD("MODELNUM", FIELD_MODEL_NUMBER, WheelInfo, ModelNum),
    PART_FIELD("OFFSET1", FIELD_VECTOR, WheelInfo, Offset1),
    PART_FIELD("OFFSET2", FIELD_VECTOR, WheelInfo, Offset2),
    PART_FIELD("RADIUS", FIELD_DIVISOR, WheelInfo, Radius),
    PART_FIELD("MASS", FIELD_DIVISOR, WheelInfo, Mass),
    PART_FIELD("GRAVITY", FIELD_REAL, WheelInfo, Gravity),
    PART_FIELD("MAXPOS", FIELD_REAL, WheelInfo, MaxPos),
    PART_FIELD("GRIP", FIELD_REAL, WheelInfo, Grip),
    PART_FIELD("STATICFRICTION", FIELD_REAL, WheelInfo, StaticFriction),
    PART_FIELD("KINETICFRICTION", FIELD_REAL, WheelInfo, KineticFriction),
    PART_FIELD("AXLEFRICTION", FIELD_REAL, WheelInfo, AxleFriction),
    PART_FIELD("STEERRATIO", FIELD_STEER_RATIO, WheelInfo, SteerRatio),
    PART_FIELD("ENGINERATIO", FIELD_REAL, WheelInfo, EngineRatio),
    PART_FIELD("SKIDWIDTH", FIELD_REAL, WheelInfo, SkidWidth),
    PART_FIELD("ISTURNABLE", FIELD_BOOLEAN, WheelInfo, IsTurnable),
    PART_FIELD("ISPOWERED", FIELD_BOOLEAN, WheelInfo, IsPowered),
    PART_FIELD("ISPRESENT", FIELD_BOOLEAN, WheelInfo, IsPresent),
    PART_FIELD("TOEIN", FIELD_ZERO_REAL, WheelInfo, ToeIn),
};

const FieldRule SpringFields[] = {
    PART_FIELD("MODELNUM", FIELD_MODEL_NUMBER, SpringInfo, ModelNum),
    PART_FIELD("OFFSET", FIELD_VECTOR, SpringInfo, Offset),
    PART_FIELD("LENGTH", FIELD_DIVISOR, SpringInfo, Length),
    PART_FIELD("STIFFNESS", FIELD_REAL, SpringInfo, Stiffness),
    PART_FIELD("DAMPING", FIELD_REAL, SpringInfo, Damping),
    PART_FIELD("RESTITUTION", FIELD_REAL, SpringInfo, Restitution),
};

// PIN blocks are read through this table too, with PinInfo's size as the stride, so these three
// offsets must also hold in PinInfo.
const FieldRule AxleFields[] = {
    PART_FIELD("MODELNUM", FIELD_MODEL_NUMBER, AxleInfo, ModelNum),
    PART_FIELD("OFFSET", FIELD_VECTOR, AxleInfo, Offset),
    PART_FIELD("LENGTH", FIELD_DIVISOR, AxleInfo, Length),
};

const FieldRule SpinnerFields[] = {
    PART_FIELD("MODELNUM", FIELD_MODEL_NUMBER, SpinnerInfo, ModelNum),
    PART_FIELD("OFFSET", FIELD_VECTOR, SpinnerInfo, Offset),
    PART_FIELD("AXIS", FIELD_VECTOR, SpinnerInfo, Axis),
    PART_FIELD("ANGVEL", FIELD_REAL, SpinnerInfo, AngVel),
};

const FieldRule AerialFields[] = {
    PART_FIELD("SECMODELNUM", FIELD_MODEL_NUMBER, AerialInfo, SecModelNum),
    PART_FIELD("TOPMODELNUM", FIELD_MODEL_NUMBER, AerialInfo, TopModelNum),
    PART_FIELD("OFFSET", FIELD_VECTOR, AerialInfo, Offset),
    PART_FIELD("DIRECTION", FIELD_VECTOR, AerialInfo, Direction),
    PART_FIELD("LENGTH", FIELD_DIVISOR, AerialInfo, Length),
    PART_FIELD("STIFFNESS", FIELD_REAL, AerialInfo, Stiffness),
    PART_FIELD("DAMPING", FIELD_REAL, AerialInfo, Damping),
};

// The ten constants come first.
constexpr int AI_CONSTANT_COUNT = 10;
// The order matters: ReadAiBlock takes bits 0 to 9 of the stored rules as the constants that must
// be given. UNDERTHRESH is bit 0 and OVERACCRANGE bit 9; the five integers behind them may be left
// out. A new required constant has to go before PICKUPBIAS and raise AI_CONSTANT_COUNT.
const FieldRule AiFields[] = {
    PART_FIELD("UNDERTHRESH", FIELD_REAL, CarAiInfo, UnderThresh),
    PART_FIELD("UNDERRANGE", FIELD_DIVISOR, CarAiInfo, UnderRange),
    PART_FIELD("UNDERFRONT", FIELD_REAL, CarAiInfo, UnderFront),
    PART_FIELD("UNDERREAR", FIELD_REAL, CarAiInfo, UnderRear),
    PART_FIELD("UNDERMAX", FIELD_REAL, CarAiInfo, UnderMax),
    PART_FIELD("OVERTHRESH", FIELD_REAL, CarAiInfo, OverThresh),
    PART_FIELD("OVERRANGE", FIELD_DIVISOR, CarAiInfo, OverRange),
    PART_FIELD("OVERMAX", FIELD_REAL, CarAiInfo, OverMax),
    PART_FIELD("OVERACCTHRESH", FIELD_REAL, CarAiInfo, OverAccThresh),
    PART_FIELD("OVERACCRANGE", FIELD_DIVISOR, CarAiInfo, OverAccRange),
    PART_FIELD("PICKUPBIAS", FIELD_INTEGER, CarAiInfo, PickupBias),
    PART_FIELD("BLOCKBIAS", FIELD_INTEGER, CarAiInfo, BlockBias),
    PART_FIELD("OVERTAKEBIAS", FIELD_INTEGER, CarAiInfo, OvertakeBias),
    PART_FIELD("SUSPENSION", FIELD_INTEGER, CarAiInfo, Suspension),
    PART_FIELD("AGGRESSION", FIELD_INTEGER, CarAiInfo, Aggression),
};

#undef CAR_FIELD
#undef PART_FIELD

// Takes the table by reference so that its length comes from its type. Case is ignored, and an
// unknown word gives null.
template <size_t N> const FieldRule* FindRule(const FieldRule (&rules)[N], const char* token)
{
    for (const FieldRule& rule : rules)
    {
        if (KeywordEquals(token, rule.keyword))
        {
            return &rule;
        }
    }
    return nullptr;
}

// The triple product of the rows: 1 for the identity, 0 when the rows lie in one plane and the
// matrix has no inverse.
float Determinant(const Matrix& m)
{
    return DotProduct(m.right, CrossProduct(m.up, m.look));
}

// Only parses: limits, conversions and forced zeros are left to CheckField. Kinds that share a
// text form share a reader, and each reader fills the member of value that StoreField later
// copies.
ValueOutcome ReadField(const FieldRule& rule, FieldValue* value, CarTextStream* file)
{
    switch (rule.kind)
    {
    case FIELD_REAL:
    case FIELD_DIVISOR:
    case FIELD_MPH:
    case FIELD_STEER_RATIO:
    case FIELD_ZERO_REAL:
        return ReadRealValue(&value->real, file);
    case FIELD_INTEGER:
    case FIELD_MODEL_NUMBER:
        return ReadIntegerValue(&value->integer, file);
    case FIELD_BOOLEAN:
    case FIELD_ZERO_BOOLEAN:
        return ReadBooleanValue(&value->integer, file);
    case FIELD_VECTOR:
        return ReadVectorValue(&value->vector, file, "Could not read vector");
    case FIELD_MATRIX:
        return ReadMatrixValue(&value->matrix, file);
    case FIELD_PATH:
    case FIELD_NAME:
        return ReadFileNameValue(value->text, file);
    case FIELD_COLOUR:
    {
        int32_t rgb[3] = {0, 0, 0};
        for (int32_t& channel : rgb)
        {
            ValueOutcome outcome = ReadIntegerValue(&channel, file);
            // A channel that is not read ends the colour here, before anything is packed, so the
            // old colour stays whole.
            if (outcome != VALUE_READ)
            {
                return outcome;
            }
        }
        // Red goes to the high bits: 255 128 0 gives 16711680 + 32768 + 0 = 16744448, or 0xFF8000.
        // The shifts are done unsigned so that a large channel cannot overflow a signed number.
        value->integer = static_cast<int32_t>((static_cast<uint32_t>(rgb[0]) << 16) |
                                              (static_cast<uint32_t>(rgb[1]) << 8) |
                                              static_cast<uint32_t>(rgb[2]));
        return VALUE_READ;
    }
    }
    return VALUE_KEPT;
}

// Checks a value that is the same for every part; false when it must not be stored.
bool CheckField(const FieldRule& rule, FieldValue* value)
{
    switch (rule.kind)
    {
    case FIELD_DIVISOR:
        // The field keeps its earlier value, so a 0 in the text does not become a division by zero
        // later.
        if (value->real == 0.0f)
        {
            LogRefusal(rule.keyword, "is 0");
            return false;
        }
        return true;
    case FIELD_MPH:
        // Converted before the test, so that a speed which becomes 0 or infinite only through the
        // scaling is refused as well.
        value->real *= CAR_UNITS_PER_MPH;
        if (value->real == 0.0f || !std::isfinite(value->real))
        {
            LogRefusal(rule.keyword, "is 0 or too large");
            return false;
        }
        return true;
    case FIELD_ZERO_REAL:
        value->real = 0.0f;
        return true;
    case FIELD_ZERO_BOOLEAN:
        value->integer = 0;
        return true;
    case FIELD_MODEL_NUMBER:
        // -1 passes as the number for no model; the others must be below CAR_MODEL_SLOT_COUNT.
        if (value->integer < -1 || value->integer >= CAR_MODEL_SLOT_COUNT)
        {
            LogRefusal(rule.keyword, "is not a model slot");
            return false;
        }
        return true;
    case FIELD_MATRIX:
    {
        float det = Determinant(value->matrix);
        // The nine numbers are finite each, but their products can still overflow, so the
        // determinant is tested for that too.
        if (det == 0.0f || !std::isfinite(det))
        {
            LogRefusal(rule.keyword, "is singular");
            return false;
        }
        return true;
    }
    case FIELD_PATH:
        if (!IsDataRelativePath(value->text))
        {
            LogRefusal(rule.keyword, "leaves the data folder");
            return false;
        }
        return true;
    // FIELD_STEER_RATIO also comes here: its rule depends on the wheel, which is not known until
    // StoreIntoParts.
    default:
        return true;
    }
}

// Text fields keep what fits with their terminator; an empty text clears the whole field.
void StoreText(char* field, size_t size, const char* text)
{
    if (!text[0])
    {
        memset(field, 0, size);
        return;
    }
    // strncpy fills the space behind a short text with zeros, so nothing of a longer earlier name
    // remains after it.
    strncpy(field, text, size - 1);
    field[size - 1] = 0;
}

// part points to the start of the struct that the rule's offset was taken from. The copies are
// made with memcpy because only the kind tells what the bytes at that place are.
void StoreField(const FieldRule& rule, const FieldValue& value, char* part)
{
    char* field = part + rule.offset;
    switch (rule.kind)
    {
    case FIELD_REAL:
    case FIELD_DIVISOR:
    case FIELD_MPH:
    case FIELD_STEER_RATIO:
    case FIELD_ZERO_REAL:
        memcpy(field, &value.real, sizeof(float));
        break;
    case FIELD_INTEGER:
    case FIELD_MODEL_NUMBER:
    case FIELD_BOOLEAN:
    case FIELD_ZERO_BOOLEAN:
    case FIELD_COLOUR:
        memcpy(field, &value.integer, sizeof(int32_t));
        break;
    case FIELD_VECTOR:
        memcpy(field, &value.vector, sizeof(Vector));
        break;
    case FIELD_MATRIX:
        memcpy(field, &value.matrix, sizeof(Matrix));
        break;
    case FIELD_PATH:
        StoreText(field, CAR_FILE_NAME_LENGTH, value.text);
        break;
    case FIELD_NAME:
        StoreText(field, CAR_NAME_LENGTH, value.text);
        break;
    }
}

// Every car of the list must be a record of the table.
bool CurrentCarListIsValid()
{
    // The count is tested against the capacity before the loop below relies on it to read types.
    if (!CarInfoTable || CurrentCarList.count < 0 || !CurrentCarList.types ||
        CurrentCarList.count > CurrentCarList.capacity || CurrentCarList.count > CarInfoCount)
    {
        return false;
    }
    for (int32_t i = 0; i < CurrentCarList.count; ++i)
    {
        if (CurrentCarList.types[i] < 0 || CurrentCarList.types[i] >= CarInfoCount)
        {
            return false;
        }
    }
    return true;
}

// Writes one checked value to each listed part of each listed car, so a block for wheels 0-3 and
// two cars makes eight copies of a value.
void StoreIntoParts(const FieldRule& rule, const FieldValue& value, const PartTargets& parts)
{
    for (int32_t c = 0; c < CurrentCarList.count; ++c)
    {
        char* car = reinterpret_cast<char*>(&CarInfoTable[CurrentCarList.types[c]]);
        for (int p = 0; p < parts.count; ++p)
        {
            int32_t index = parts.list ? parts.list[p] : 0;
            // Only wheel 0 is passed over. With the list 0-3 and a ratio of 0, wheels 1, 2 and 3
            // still take the 0 and wheel 0 keeps its old ratio.
            if (rule.kind == FIELD_STEER_RATIO && index == 0 && value.real == 0.0f)
            {
                LogRefusal("STEERRATIO of wheel 0", "is 0");
                continue;
            }
            // For wheel 2 this is the car's address, plus the offset of Wheel, plus two times the
            // size of a WheelInfo; StoreField then adds the field's offset.
            StoreField(rule, value, car + parts.base + static_cast<size_t>(index) * parts.stride);
        }
    }
}

// Reads one keyword's value and stores it; VALUE_READ and VALUE_KEPT go on reading.
ValueOutcome ReadAndStore(const FieldRule& rule, const PartTargets& parts, CarTextStream* file,
                          bool* stored = nullptr)
{
    // A value refused by CheckField still returns VALUE_READ, since its text was consumed and the
    // block can go on. Only stored tells a caller that the value was accepted.
    FieldValue value = {};
    ValueOutcome outcome = ReadField(rule, &value, file);
    const bool store = outcome == VALUE_READ && CheckField(rule, &value);
    if (store)
    {
        StoreIntoParts(rule, value, parts);
    }
    if (stored)
    {
        *stored = store;
    }
    return outcome;
}

// The next keyword of a block: 1 with it in token, 0 at the block's end or the text's, -1 (its
// box shown) for a word too long.
int NextKeyword(char* token, CarTextStream* file)
{
    int read = ReadToken(token, file);
    if (read == CAR_TOKEN_TOO_LONG)
    {
        ShowInitError("Word too long");
        return -1;
    }
    return read == 0 || strcmp(token, "}") == 0 ? 0 : 1;
}

// A sub-block: "{", keywords of its table, "}". The bits of given (when asked) tell which rules
// stored a value, by their place in the table.
template <size_t N>
int ReadPartBlock(const FieldRule (&rules)[N], const PartTargets& parts, CarTextStream* file,
                  uint32_t* given = nullptr)
{
    // given is a 32-bit mask, and a table with more rules would shift past its end.
    static_assert(N <= 32, "one bit a rule");
    SkipWhiteSpace(file);
    // The brace is taken as a single character because ReadToken would join it to a keyword that
    // stands right behind it.
    if (GetChar(file) != '{')
    {
        AppendToLog("Car parameters: a block does not begin with {\n");
        return 0;
    }
    char token[CAR_TOKEN_LENGTH];
    for (;;)
    {
        int next = NextKeyword(token, file);
        if (next <= 0)
        {
            return next == 0;
        }
        const FieldRule* rule = FindRule(rules, token);
        if (!rule)
        {
            ShowUnknownWordBox(token);
            // With the position at the end, no reader finds anything more in this text, so one
            // unknown word ends the reading of the whole text and not just of this block.
            file->at = file->size;
            return 0;
        }
        bool stored = false;
        ValueOutcome outcome = ReadAndStore(*rule, parts, file, &stored);
        if (given && stored)
        {
            *given |= 1u << (rule - rules);
        }
        if (outcome == VALUE_FAILED)
        {
            return 0;
        }
        // The text ended where a value was due. The block counts as complete, and the caller's
        // next keyword read finds the end too.
        if (outcome == VALUE_END)
        {
            return 1;
        }
    }
}

PartTargets CornerTargets(size_t base, size_t stride, const int32_t* list, int count)
{
    return {base, stride, list, count};
}

// A part list before its block; false (with its box) when it is invalid or empty.
bool ReadPartList(int32_t* list, int* count, const char* partName, CarTextStream* file)
{
    *count = ReadNumberList(list, CAR_CORNER_COUNT, file);
    // ReadNumberList gives 0 when no number is there and -1 for a number out of range. Both become
    // a count of 0, so a negative count is never left behind for the block readers.
    if (*count <= 0)
    {
        *count = 0;
        ShowNumberListError(partName);
        return false;
    }
    return true;
}

// MODEL: a list of slots, then the file name they all take.
ValueOutcome ReadModelKeyword(CarTextStream* file)
{
    int count = ReadNumberList(ModelList, CAR_MODEL_SLOT_COUNT, file);
    if (count <= 0)
    {
        ShowNumberListError("Model");
        return VALUE_FAILED;
    }
    static const FieldRule rule = {"MODEL", FIELD_PATH, 0};
    PartTargets parts = {offsetof(CarInfo, ModelFile), CAR_FILE_NAME_LENGTH, ModelList, count};
    return ReadAndStore(rule, parts, file);
}
} // namespace

void ShowInitError(const char* text)
{
    ShowDebugMessage(INIT_ERROR_TITLE, text);
}

void ShowNumberListError(const char* partName)
{
    char text[128];
    snprintf(text, sizeof(text), "Invalid number list for\n%s", partName);
    ShowDebugMessage(INIT_ERROR_TITLE, text);
}

// The 32 extra characters hold the quotes, the line breaks and the question around the longest
// word ReadToken can deliver.
void ShowUnknownWordBox(const char* word)
{
    char text[CAR_TOKEN_LENGTH + 32];
    snprintf(text, sizeof(text), "\"%s\"\n\nContinue?", word);
    ShowDebugMessage("Unrecognised word:", text);
}

// Gives 1 with a word in buffer, 0 at the end of the text, or CAR_TOKEN_TOO_LONG. The buffer must
// hold CAR_TOKEN_LENGTH characters, terminator included, and is an empty text when nothing is
// left.
int ReadToken(char* buffer, CarTextStream* file)
{
    buffer[0] = 0;
    SkipSeparators(file);
    int c = GetChar(file);
    if (c == END_OF_TEXT)
    {
        return 0;
    }
    int length = 0;
    bool tooLong = false;
    // The first character is taken before any test, so a brace can be a token itself; tested
    // first, it would give an empty word and the position would never move on.
    do
    {
        if (length + 1 < CAR_TOKEN_LENGTH)
        {
            buffer[length++] = static_cast<char>(c);
        }
        else
        {
            tooLong = true;
        }
        c = GetChar(file);
    } while (!EndsToken(c));
    UngetChar(c, file);
    buffer[length] = 0;
    if (tooLong)
    {
        // The cut word is not to be used, and moving to the end stops later readers from going on
        // behind it.
        file->at = file->size;
        return CAR_TOKEN_TOO_LONG;
    }
    return 1;
}

int KeywordEquals(const char* token, const char* keyword)
{
    return strcasecmp(token, keyword) == 0;
}

// The public readers give 1 only when a value was read. A refused value, a failure and the end of
// the text all give 0, and here the number keeps what it held.
int ReadInteger(int32_t* value, CarTextStream* file)
{
    return ReadIntegerValue(value, file) == VALUE_READ;
}

int ReadReal(float* value, CarTextStream* file)
{
    return ReadRealValue(value, file) == VALUE_READ;
}

int ReadVector(Vector* value, CarTextStream* file)
{
    return ReadVectorValue(value, file, "Could not read vector") == VALUE_READ;
}

int ReadMatrix(Matrix* value, CarTextStream* file)
{
    return ReadMatrixValue(value, file) == VALUE_READ;
}

int ReadBoolean(int32_t* value, CarTextStream* file)
{
    return ReadBooleanValue(value, file) == VALUE_READ;
}

// The buffer is also the work space, so unlike a number it can be changed even when the result is
// 0.
int ReadFileName(char* buffer, CarTextStream* file)
{
    return ReadFileNameValue(buffer, file) == VALUE_READ;
}

// Reads numbers and ranges such as "0,2-3", which gives 0, 2, 3 and the count 3. Each number must
// be from 0 to maximum - 1, and values must have room for maximum numbers. Repeats are kept and
// count towards that limit. The result is 0 when no number is there and -1 when the list is
// invalid; values may then be partly filled.
int ReadNumberList(int32_t* values, int maximum, CarTextStream* file)
{
    int32_t number = -1;
    if (ReadIntegerValue(&number, file) != VALUE_READ)
    {
        return 0;
    }
    if (number < 0 || number >= maximum)
    {
        return -1;
    }
    int count = 0;
    values[count++] = number;
    for (;;)
    {
        SkipWhiteSpace(file);
        int c = GetChar(file);
        if (c == ',')
        {
            // A comma as the last character of the text ends the list quietly; without this test
            // ReadIntegerValue would show its box.
            if (PeekChar(file) == END_OF_TEXT)
            {
                return count;
            }
            if (ReadIntegerValue(&number, file) != VALUE_READ || number < 0 ||
                number >= maximum || count >= maximum)
            {
                return -1;
            }
            values[count++] = number;
        }
        else if (c == '-')
        {
            int32_t end = -1;
            if (ReadIntegerValue(&end, file) != VALUE_READ || end < 0 || end >= maximum)
            {
                return -1;
            }
            // A range may run either way: "3-1" gives 1, 2, 3, the same as "1-3".
            int32_t from = values[count - 1] < end ? values[count - 1] : end;
            int32_t to = values[count - 1] < end ? end : values[count - 1];
            // The number before the dash is already in the list and is also one end of the range,
            // so it is taken out and written again by the loop. For "0-3" the count goes from 1 to
            // 0 and then to 4.
            --count;
            for (int32_t n = from; n <= to; ++n)
            {
                if (count >= maximum)
                {
                    return -1;
                }
                values[count++] = n;
            }
        }
        else
        {
            // The character behind the list, often the block's opening brace, goes back for the
            // next reader.
            UngetChar(c, file);
            return count;
        }
    }
}

// Expects the position before the opening brace and, like the other block readers, a
// CurrentCarList that has been checked. A car has one body, so there is no list and the stride is
// 0.
int ReadBodyBlock(CarTextStream* file)
{
    return ReadPartBlock(BodyFields, CornerTargets(offsetof(CarInfo, Body), 0, nullptr, 1), file);
}

int ReadWheelBlock(CarTextStream* file)
{
    return ReadPartBlock(
        WheelFields,
        CornerTargets(offsetof(CarInfo, Wheel), sizeof(WheelInfo), WheelList, WheelListCount),
        file);
}

int ReadSpringBlock(CarTextStream* file)
{
    return ReadPartBlock(SpringFields,
                         CornerTargets(offsetof(CarInfo, Spring), sizeof(SpringInfo), SpringList,
                                       SpringListCount),
                         file);
}

int ReadAxleBlock(CarTextStream* file)
{
    return ReadPartBlock(
        AxleFields,
        CornerTargets(offsetof(CarInfo, Axle), sizeof(AxleInfo), AxleList, AxleListCount), file);
}

// Pins have the same keywords as axles and use their table, but their own place, size and list.
int ReadPinBlock(CarTextStream* file)
{
    return ReadPartBlock(
        AxleFields, CornerTargets(offsetof(CarInfo, Pin), sizeof(PinInfo), PinList, PinListCount),
        file);
}

int ReadSpinnerBlock(CarTextStream* file)
{
    return ReadPartBlock(SpinnerFields,
                         CornerTargets(offsetof(CarInfo, Spinner), 0, nullptr, 1), file);
}

int ReadAerialBlock(CarTextStream* file)
{
    return ReadPartBlock(AerialFields, CornerTargets(offsetof(CarInfo, Aerial), 0, nullptr, 1),
                         file);
}

// The driver's skid correction works on the ten constants together: a block that leaves one out
// would mix its values with the ones before, so the cars keep what they had.
int ReadAiBlock(CarTextStream* file)
{
    // ReadPartBlock stores each value as soon as it is read, so the whole Ai part of each car is
    // copied first. Entry c here belongs to entry c of CurrentCarList.types.
    std::vector<CarAiInfo> before;
    for (int32_t c = 0; c < CurrentCarList.count; ++c)
    {
        before.push_back(CarInfoTable[CurrentCarList.types[c]].Ai);
    }
    uint32_t given = 0;
    const int ok =
        ReadPartBlock(AiFields, CornerTargets(offsetof(CarInfo, Ai), 0, nullptr, 1), file, &given);
    int missing = 0;
    // Finds the first constant without a stored value. If only UNDERREAR is left out, bits 0 to 2
    // are set and the loop stops at 3, which also names the keyword for the log. A refused value
    // sets no bit, so an UNDERRANGE of 0 counts as missing.
    while (missing < AI_CONSTANT_COUNT && (given & (1u << missing)))
    {
        ++missing;
    }
    if (ok && missing < AI_CONSTANT_COUNT)
    {
        char line[160];
        snprintf(line, sizeof(line),
                 "Car parameters: the AI block has no %s; the block is not used\n",
                 AiFields[missing].keyword);
        AppendToLog(line);
        // The whole Ai part goes back, so the biases and other integers given in the same block
        // are undone together with the constants.
        for (int32_t c = 0; c < CurrentCarList.count; ++c)
        {
            CarInfoTable[CurrentCarList.types[c]].Ai = before[static_cast<size_t>(c)];
        }
    }
    return ok;
}

// Gives 1 when the block ends at its closing brace or with the text, and 0 when it fails. Values
// are stored while reading, so a failure does not undo the ones before it.
int ReadCarBlock(CarTextStream* file)
{
    if (!CurrentCarListIsValid())
    {
        AppendToLog("Car parameters: the list of cars to read into is not in the table\n");
        return 0;
    }
    SkipWhiteSpace(file);
    if (GetChar(file) != '{')
    {
        return 0;
    }
    char token[CAR_TOKEN_LENGTH];
    // The car's own fields count as one part at offset 0, since the offsets in CarFields are taken
    // from CarInfo itself.
    const PartTargets car = {0, 0, nullptr, 1};
    for (;;)
    {
        int next = NextKeyword(token, file);
        if (next <= 0)
        {
            return next == 0;
        }
        int ok = 1;
        if (KeywordEquals(token, "MODEL"))
        {
            ValueOutcome outcome = ReadModelKeyword(file);
            if (outcome == VALUE_END)
            {
                return 1;
            }
            ok = outcome != VALUE_FAILED;
        }
        else if (KeywordEquals(token, "BODY"))
        {
            ok = ReadBodyBlock(file);
        }
        else if (KeywordEquals(token, "WHEEL"))
        {
            // The list comes before the brace, as in "WHEEL 0-3 {". If it is invalid the block is
            // not read, so no values go to wheels of an earlier list.
            ok = ReadPartList(WheelList, &WheelListCount, "Wheel", file) && ReadWheelBlock(file);
        }
        else if (KeywordEquals(token, "SPRING"))
        {
            ok = ReadPartList(SpringList, &SpringListCount, "Spring", file) &&
                 ReadSpringBlock(file);
        }
        else if (KeywordEquals(token, "AXLE"))
        {
            ok = ReadPartList(AxleList, &AxleListCount, "Axle", file) && ReadAxleBlock(file);
        }
        else if (KeywordEquals(token, "PIN"))
        {
            ok = ReadPartList(PinList, &PinListCount, "Pin", file) && ReadPinBlock(file);
        }
        else if (KeywordEquals(token, "SPINNER"))
        {
            ok = ReadSpinnerBlock(file);
        }
        else if (KeywordEquals(token, "AERIAL"))
        {
            ok = ReadAerialBlock(file);
        }
        else if (KeywordEquals(token, "AI"))
        {
            ok = ReadAiBlock(file);
        }
        else if (const FieldRule* rule = FindRule(CarFields, token))
        {
            ValueOutcome outcome = ReadAndStore(*rule, car, file);
            if (outcome == VALUE_END)
            {
                return 1;
            }
            ok = outcome != VALUE_FAILED;
        }
        else
        {
            ShowUnknownWordBox(token);
            file->at = file->size;
            return 0;
        }
        if (!ok)
        {
            return 0;
        }
    }
}

// Accepts a path that stays below the folder it is joined to: no leading slash of either kind, no
// colon anywhere, and no part that is exactly two dots. An empty path is accepted because it
// stands for no file.
int IsDataRelativePath(const char* path)
{
    if (!path[0])
    {
        return 1;
    }
    if (path[0] == '\\' || path[0] == '/' || strchr(path, ':'))
    {
        return 0;
    }
    const char* part = path;
    // The loop has no end condition because the terminator must be handled as the end of the last
    // part; otherwise "cars/.." would pass.
    for (const char* p = path;; ++p)
    {
        if (*p == '\\' || *p == '/' || *p == 0)
        {
            // Only a whole part counts: "cars/../x" is refused at its second slash, where part is
            // two characters back, while "a..b" is one part of four characters and passes.
            if (p - part == 2 && part[0] == '.' && part[1] == '.')
            {
                return 0;
            }
            if (*p == 0)
            {
                return 1;
            }
            part = p + 1;
        }
    }
}
