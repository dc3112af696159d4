-- Record parameters as columns: the application keeps pivot views in the schema
-- TRecNoParam (views named pivot__by__<what they pivot>, one column per parameter, named
-- like the parameter, and the record's id as dbrid or RecNoParam_DBRID). The context
-- menu recognises their columns by that base table and edits them as parameters.
CREATE SCHEMA TRecNoParam;

-- The parameter definitions the menus and grids read through the item cache
-- ("RecNoParams"): one row per parameter.
CREATE VIEW RecNoParams AS
    SELECT reg_pname, reg_bez, reg_paramtype, reg_exclusive, reg_tablename,
           reg_minvalue, reg_maxvalue, reg_default, dbrid
      FROM RecNoGroup;
