-- Wireshark dissector for the kavro2k library's traces: pcapng files of link type
-- LINKTYPE_USER0 (147) whose every packet starts with one byte saying what follows
-- (common/trace/Pcapng.h in the sources):
--   0x00 an event (no bytes; the packet's comment says what happened)
--   0x01 a Kavro frame        0x11 bytes on a Kavro line that formed no frame
--   0x02 an OSDP packet       0x12 bytes on an OSDP line that formed no frame
-- The direction is the packet's (epb_flags): inbound from the terminal, outbound to it.
--
-- Filters: kavro2k, osdp, kavro2k_trace. Install: copy this file into Wireshark's plugins
-- folder (Help > About > Folders, "Personal Lua Plugins"), or run
--   tshark -X lua_script:kavro2k.lua -r trace.pcapng

local trace = Proto("kavro2k_trace", "kavro2k trace record")
local kavro = Proto("kavro2k", "Kavro terminal protocol")
local osdp = Proto("osdp", "Open Supervised Device Protocol")

-- Wireshark's checksum status values (proto_checksum_enum_e).
local checksum_status = { [0] = "Bad", [1] = "Good", [2] = "Unverified" }
local BAD, GOOD = 0, 1

-- The trace record ----------------------------------------------------------------------

local record_kinds = {
  [0x00] = "Event",
  [0x01] = "Kavro frame",
  [0x02] = "OSDP packet",
  [0x11] = "Bytes on a Kavro line that formed no frame",
  [0x12] = "Bytes on an OSDP line that formed no frame",
}
local tf = {
  kind = ProtoField.uint8("kavro2k_trace.kind", "Record", base.HEX, record_kinds),
  event = ProtoField.string("kavro2k_trace.event", "Event"),
  noframe = ProtoField.bytes("kavro2k_trace.noframe", "Bytes that formed no frame", base.SPACE),
}
trace.fields = tf
local te = {
  noframe = ProtoExpert.new("kavro2k_trace.noframe.expert", "These bytes formed no frame",
    expert.group.MALFORMED, expert.severity.WARN),
}
trace.experts = te

-- Kavro ----------------------------------------------------------------------------------

local kavro_commands = {
  [1] = "relay 1, timed", [2] = "relay 2, timed", [4] = "relay 1 on", [5] = "relay 2 on",
  [6] = "relay 1 off", [7] = "relay 2 off", [8] = "short beep", [9] = "long beep",
  [12] = "release exit", [13] = "release entry", [100] = "general configuration",
  [104] = "display message", [107] = "input configuration", [207] = "poll",
}
local kavro_replies = {
  [0x06] = "ACK", [0x15] = "NAK", [0x45] = "EVENT", [0x4E] = "NO EVENT", [0x52] = "RESET ACK",
}
local kf = {
  marker = ProtoField.uint8("kavro2k.marker", "Start marker", base.HEX),
  address = ProtoField.uint8("kavro2k.address", "Address", base.DEC),
  control = ProtoField.uint8("kavro2k.control", "Control", base.HEX),
  reply = ProtoField.bool("kavro2k.reply", "Reply", 8, nil, 0x80),
  reset = ProtoField.bool("kavro2k.reset", "RESET", 8, nil, 0x02),
  sequence = ProtoField.uint8("kavro2k.sequence", "Sequence", base.DEC, nil, 0x01),
  command = ProtoField.uint8("kavro2k.command", "Command", base.DEC, kavro_commands),
  reply_kind = ProtoField.uint8("kavro2k.reply.kind", "Reply kind", base.HEX, kavro_replies),
  name = ProtoField.string("kavro2k.name", "Name"),
  length = ProtoField.uint8("kavro2k.length", "Data length", base.DEC),
  data = ProtoField.bytes("kavro2k.data", "Data", base.SPACE),
  checksum = ProtoField.uint16("kavro2k.checksum", "CRC-16", base.HEX),
  checksum_status = ProtoField.uint8("kavro2k.checksum.status", "CRC-16 status", base.DEC,
    checksum_status),
}
kavro.fields = kf
local ke = {
  bad_checksum = ProtoExpert.new("kavro2k.checksum.bad", "Bad CRC-16", expert.group.CHECKSUM,
    expert.severity.ERROR),
  malformed = ProtoExpert.new("kavro2k.malformed", "Not a whole frame", expert.group.MALFORMED,
    expert.severity.ERROR),
}
kavro.experts = ke

-- OSDP -----------------------------------------------------------------------------------

local osdp_commands = {
  [0x60] = "osdp_POLL", [0x61] = "osdp_ID", [0x62] = "osdp_CAP", [0x64] = "osdp_LSTAT",
  [0x65] = "osdp_ISTAT", [0x66] = "osdp_OSTAT", [0x67] = "osdp_RSTAT", [0x68] = "osdp_OUT",
  [0x69] = "osdp_LED", [0x6A] = "osdp_BUZ", [0x6B] = "osdp_TEXT", [0x6E] = "osdp_COMSET",
  [0x73] = "osdp_BIOREAD", [0x74] = "osdp_BIOMATCH", [0x75] = "osdp_KEYSET",
  [0x76] = "osdp_CHLNG", [0x77] = "osdp_SCRYPT", [0x7B] = "osdp_ACURXSIZE",
  [0x7C] = "osdp_FILETRANSFER", [0x80] = "osdp_MFG", [0xA1] = "osdp_XWR",
  [0xA2] = "osdp_ABORT", [0xA3] = "osdp_PIVDATA", [0xA4] = "osdp_GENAUTH",
  [0xA5] = "osdp_CRAUTH", [0xA7] = "osdp_KEEPACTIVE",
}
local osdp_replies = {
  [0x40] = "osdp_ACK", [0x41] = "osdp_NAK", [0x45] = "osdp_PDID", [0x46] = "osdp_PDCAP",
  [0x48] = "osdp_LSTATR", [0x49] = "osdp_ISTATR", [0x4A] = "osdp_OSTATR",
  [0x4B] = "osdp_RSTATR", [0x50] = "osdp_RAW", [0x51] = "osdp_FMT", [0x53] = "osdp_KEYPAD",
  [0x54] = "osdp_COM", [0x57] = "osdp_BIOREADR", [0x58] = "osdp_BIOMATCHR",
  [0x76] = "osdp_CCRYPT", [0x78] = "osdp_RMAC_I", [0x79] = "osdp_BUSY", [0x7A] = "osdp_FTSTAT",
  [0x80] = "osdp_PIVDATAR", [0x81] = "osdp_GENAUTHR", [0x82] = "osdp_CRAUTHR",
  [0x83] = "osdp_MFGSTATR", [0x84] = "osdp_MFGERRR", [0x90] = "osdp_MFGREP", [0xB1] = "osdp_XRD",
}
local osdp_security = {
  [0x11] = "SCS_11 (osdp_CHLNG)", [0x12] = "SCS_12 (osdp_CCRYPT)",
  [0x13] = "SCS_13 (osdp_SCRYPT)", [0x14] = "SCS_14 (osdp_RMAC_I)",
  [0x15] = "SCS_15 (MAC, data in the clear)", [0x16] = "SCS_16 (MAC, data in the clear)",
  [0x17] = "SCS_17 (MAC, data encrypted)", [0x18] = "SCS_18 (MAC, data encrypted)",
}
local of = {
  som = ProtoField.uint8("osdp.som", "Start of message", base.HEX),
  address = ProtoField.uint8("osdp.address", "Address", base.DEC, nil, 0x7F),
  reply = ProtoField.bool("osdp.reply", "Reply", 8, nil, 0x80),
  length = ProtoField.uint16("osdp.length", "Length", base.DEC),
  control = ProtoField.uint8("osdp.control", "Control", base.HEX),
  sequence = ProtoField.uint8("osdp.sequence", "Sequence", base.DEC, nil, 0x03),
  crc = ProtoField.bool("osdp.crc", "CRC-16 (else checksum)", 8, nil, 0x04),
  scb = ProtoField.bool("osdp.scb", "Security block", 8, nil, 0x08),
  scb_length = ProtoField.uint8("osdp.scb.length", "Security block length", base.DEC),
  scb_type = ProtoField.uint8("osdp.scb.type", "Security block type", base.HEX, osdp_security),
  scb_data = ProtoField.bytes("osdp.scb.data", "Security block data", base.SPACE),
  code = ProtoField.uint8("osdp.code", "Command or reply", base.HEX),
  name = ProtoField.string("osdp.name", "Name"),
  data = ProtoField.bytes("osdp.data", "Data", base.SPACE),
  mac = ProtoField.bytes("osdp.mac", "MAC", base.SPACE),
  checksum = ProtoField.uint16("osdp.checksum", "Check character", base.HEX),
  checksum_status = ProtoField.uint8("osdp.checksum.status", "Check character status", base.DEC,
    checksum_status),
}
osdp.fields = of
local oe = {
  bad_checksum = ProtoExpert.new("osdp.checksum.bad", "Bad check character",
    expert.group.CHECKSUM, expert.severity.ERROR),
  malformed = ProtoExpert.new("osdp.malformed", "Not a whole packet", expert.group.MALFORMED,
    expert.severity.ERROR),
}
osdp.experts = oe

-- Check characters -----------------------------------------------------------------------

-- CRC-16 with polynomial 0x1021, not reflected, no final xor: Kavro starts it at 0xFFFF
-- (CRC-16/CCITT-FALSE), OSDP at 0x1D0F (CRC-16/AUG-CCITT).
local function crc16(tvb, offset, length, crc)
  for i = offset, offset + length - 1 do
    crc = bit.bxor(crc, bit.lshift(tvb(i, 1):uint(), 8))
    for _ = 1, 8 do
      if bit.band(crc, 0x8000) ~= 0 then
        crc = bit.band(bit.bxor(bit.lshift(crc, 1), 0x1021), 0xFFFF)
      else
        crc = bit.band(bit.lshift(crc, 1), 0xFFFF)
      end
    end
  end
  return crc
end

local function sum8(tvb, offset, length)
  local sum = 0
  for i = offset, offset + length - 1 do sum = sum + tvb(i, 1):uint() end
  return bit.band(-sum, 0xFF)
end

local function add_check(tree, fields, experts, range, value, good)
  tree:add(fields.checksum, range, value)
  local status = tree:add(fields.checksum_status, range, good and GOOD or BAD)
  status:set_generated()
  if not good then status:add_proto_expert_info(experts.bad_checksum) end
end

-- Dissectors -----------------------------------------------------------------------------

local function dissect_kavro(tvb, pinfo, tree)
  local size = tvb:len()
  local subtree = tree:add(kavro, tvb())
  pinfo.cols.protocol = "kavro2k"
  if size < 7 or tvb(0, 1):uint() ~= 0xA5 then
    subtree:add_proto_expert_info(ke.malformed, "No Kavro frame")
    pinfo.cols.info = "Bytes that are no frame"
    return
  end
  subtree:add(kf.marker, tvb(0, 1))
  subtree:add(kf.address, tvb(1, 1))
  local control = tvb(2, 1)
  local ctree = subtree:add(kf.control, control)
  ctree:add(kf.reply, control)
  ctree:add(kf.reset, control)
  ctree:add(kf.sequence, control)
  local is_reply = bit.band(control:uint(), 0x80) ~= 0
  local is_reset = not is_reply and bit.band(control:uint(), 0x02) ~= 0
  local code = tvb(3, 1):uint()
  local name
  if is_reply then
    subtree:add(kf.reply_kind, tvb(3, 1))
    name = kavro_replies[code] or string.format("unknown reply 0x%02x", code)
  else
    subtree:add(kf.command, tvb(3, 1))
    if is_reset then
      name = "RESET"
    else
      name = kavro_commands[code] or string.format("unknown command %d", code)
    end
  end
  subtree:add(kf.name, tvb(3, 1), name):set_generated()
  local length = tvb(4, 1):uint()
  subtree:add(kf.length, tvb(4, 1))
  pinfo.cols.info = string.format("%s %d: %s, seq %d", is_reply and "from" or "to",
    tvb(1, 1):uint(), name, bit.band(control:uint(), 1))
  if size ~= 7 + length then
    subtree:add_proto_expert_info(ke.malformed,
      string.format("Length %d in a frame of %d bytes", length, size))
    return
  end
  if length > 0 then subtree:add(kf.data, tvb(5, length)) end
  local sent = tvb(5 + length, 2):uint()
  add_check(subtree, kf, ke, tvb(5 + length, 2), sent, sent == crc16(tvb, 1, 4 + length, 0xFFFF))
end

local function dissect_osdp(tvb, pinfo, tree)
  local size = tvb:len()
  local subtree = tree:add(osdp, tvb())
  pinfo.cols.protocol = "OSDP"
  if size < 7 or tvb(0, 1):uint() ~= 0x53 then
    subtree:add_proto_expert_info(oe.malformed, "No OSDP packet")
    pinfo.cols.info = "Bytes that are no packet"
    return
  end
  subtree:add(of.som, tvb(0, 1))
  local address = tvb(1, 1)
  subtree:add(of.address, address)
  subtree:add(of.reply, address)
  local is_reply = bit.band(address:uint(), 0x80) ~= 0
  local length = tvb(2, 2):le_uint()
  subtree:add_le(of.length, tvb(2, 2))
  local control = tvb(4, 1)
  local ctree = subtree:add(of.control, control)
  ctree:add(of.sequence, control)
  ctree:add(of.crc, control)
  ctree:add(of.scb, control)
  if length ~= size then
    subtree:add_proto_expert_info(oe.malformed,
      string.format("Length %d in a packet of %d bytes", length, size))
    return
  end
  local crc = bit.band(control:uint(), 0x04) ~= 0
  local check = crc and 2 or 1
  local at = 5
  local mac = 0
  if bit.band(control:uint(), 0x08) ~= 0 then
    local block = tvb(at, 1):uint()
    if block < 2 or at + block + 1 + check > size then
      subtree:add_proto_expert_info(oe.malformed, "The security block does not fit")
      return
    end
    local stree = subtree:add(of.scb_length, tvb(at, 1))
    local scs = tvb(at + 1, 1):uint()
    stree:add(of.scb_type, tvb(at + 1, 1))
    if block > 2 then stree:add(of.scb_data, tvb(at + 2, block - 2)) end
    if scs >= 0x15 and scs <= 0x18 then mac = 4 end
    at = at + block
  end
  if at + 1 + mac + check > size then
    subtree:add_proto_expert_info(oe.malformed, "No room for the MAC")
    return
  end
  local code = tvb(at, 1):uint()
  subtree:add(of.code, tvb(at, 1))
  local name = (is_reply and osdp_replies[code] or (not is_reply and osdp_commands[code])) or
    string.format("unknown %s 0x%02x", is_reply and "reply" or "command", code)
  subtree:add(of.name, tvb(at, 1), name):set_generated()
  local data = size - at - 1 - mac - check
  if data > 0 then subtree:add(of.data, tvb(at + 1, data)) end
  if mac > 0 then subtree:add(of.mac, tvb(size - check - mac, mac)) end
  if crc then
    local sent = tvb(size - 2, 2):le_uint()
    add_check(subtree, of, oe, tvb(size - 2, 2), sent, sent == crc16(tvb, 0, size - 2, 0x1D0F))
  else
    local sent = tvb(size - 1, 1):uint()
    add_check(subtree, of, oe, tvb(size - 1, 1), sent, sent == sum8(tvb, 0, size - 1))
  end
  pinfo.cols.info = string.format("%s %d: %s, seq %d", is_reply and "from" or "to",
    bit.band(address:uint(), 0x7F), name, bit.band(control:uint(), 3))
end

function trace.dissector(tvb, pinfo, tree)
  if tvb:len() < 1 then return 0 end
  local kind = tvb(0, 1):uint()
  local subtree = tree:add(trace, tvb(0, 1))
  subtree:add(tf.kind, tvb(0, 1))
  pinfo.cols.protocol = "kavro2k"
  if kind == 0x00 then
    pinfo.cols.info = "Event (its comment says what)"
    return tvb:len()
  end
  if tvb:len() == 1 then
    pinfo.cols.info = "Bytes that formed no frame (none)"
    return 1
  end
  local rest = tvb(1):tvb()
  local protocol = bit.band(kind, 0x0F)
  local noframe = bit.band(kind, 0x10) ~= 0
  if noframe then subtree:add_proto_expert_info(te.noframe) end
  local marker = (protocol == 1 and 0xA5) or (protocol == 2 and 0x53) or nil
  -- Bytes that formed no frame are still read as one when they start like one: a frame
  -- damaged on the line shows its bad check character.
  if marker and rest:len() >= 7 and rest(0, 1):uint() == marker then
    if protocol == 1 then dissect_kavro(rest, pinfo, tree) else dissect_osdp(rest, pinfo, tree) end
    if noframe then pinfo.cols.info:prepend("[formed no frame] ") end
  else
    if rest:len() > 0 then subtree:add(tf.noframe, tvb(1)) end
    pinfo.cols.info = "Bytes that formed no frame"
  end
  return tvb:len()
end

DissectorTable.get("wtap_encap"):add((wtap_encaps or wtap).USER0, trace)
