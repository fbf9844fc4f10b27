% Settings that mean nothing are refused in the cell, said with their place in a file; a logical sets a switch.

% In the cell: an error naming the row, its text, and the names or values that would be taken; nothing runs.
[~, before] = tarnel([], {'defaults', ''; 'population', '4'; 'generations', '2'; 'length', '3'; 'progress_interval', 0});
options = 'direct, reverse, invert, scale, reverse_scale, mean_scale, reverse_mean_scale, rank_linear, reverse_rank_linear, rank_geometric, reverse_rank_geometric';
refused = {
  {'population', '10'; 'generations', '5'; 'length', '8'; 'populaton', '5'}, ...
      'Configuration cell row 4 (''populaton'', ''5''): unknown parameter "populaton"; the nearest name is population'
  {'normalisation', 'minimise'}, ...
      ['Configuration cell row 1 (''normalisation'', ''minimise''): parameter normalisation does not take the value "minimise"; its values are ' options]
  {'elitism', 2}, ...
      'Configuration cell row 1 (''elitism'', ''2''): parameter elitism does not take the value "2"; its values are on, off (or true, false, yes, no, 1, 0)'
  {'mutation', 'gaussian'; 'mutation_rate_constrainted', 1}, ...
      'Configuration cell row 2 (''mutation_rate_constrainted'', ''1''): unknown parameter "mutation_rate_constrainted"; the nearest name is mutation_rate_constrained'
  {'generations', 3; 'defaults', ''}, ...
      'Configuration cell row 2 (''defaults'', ''''): defaults must come first: it starts the call from the defaults, so the settings before it would be lost'
};
for i = 1:rows(refused)
  raised = false;
  try
    tarnel([], refused{i, 1});
  catch err
    raised = true;
    message = regexprep(err.message, '^tarnel: ', '');
    check(strcmp(message, refused{i, 2}), 'row %d: [%s]', i, message);
    check(strcmp(err.identifier, 'tarnel:arguments'), 'row %d: identifier %s', i, err.identifier);
  end
  check(raised, 'row %d ran', i);
end
[~, after] = tarnel([], {'generations', '2'});
check(isequal(after(:, 1)', before(end, 1) + [1 2]), 'a refused call ran generations: %s', mat2str(after(:, 1)'));

% A logical, or 0 and 1, for an on/off parameter: the Configuration section of the output file says it.
file = [tempname(), '.ovl'];
switches = {false, 'off'; true, 'on'; 0, 'off'; 1, 'on'};
for i = 1:rows(switches)
  lastwarn('');
  tarnel([], {'elitism', switches{i, 1}; 'file_output', true; 'output_file', file; 'generations', 1});
  text = fileread(file);
  check(~isempty(regexp(text, ['\n *elitism ' switches{i, 2} '\n'], 'once')), 'elitism %d: not %s', i, switches{i, 2});
  check(isempty(lastwarn()), 'elitism %d warned: %s', i, lastwarn());
end
delete(file);

% In a configuration file it stays a warning, which names the file and the line and what is taken.
cfg = [tempname(), '.cfg'];
lines = {
  'populaton 5', 'Configuration file %s line 2: unknown parameter populaton; the nearest name is population'
  'normalisation minimise', ['Configuration file %s line 2: Action [normalisation]: unrecognised option [minimise] ignored; the options are ' options]
  'datatype Real', 'Configuration file %s line 2: Choice [datatype] given invalid value [Real] (ignored); the values are bit, integer, unsigned_integer, real, symbol, native_char, native_unsigned_char, native_short, native_unsigned_short, native_int, native_unsigned_int, native_float, native_double'
};
for i = 1:rows(lines)
  fid = fopen(cfg, 'w');
  fprintf(fid, 'generations 1\n%s\n', lines{i, 1});
  fclose(fid);
  lastwarn('');
  evalc('best = tarnel([], cfg);');
  [message, id] = lastwarn();
  message = regexprep(message, '^tarnel: ', '');
  check(strcmp(message, sprintf(lines{i, 2}, cfg)) && strcmp(id, 'tarnel:warning'), 'file line %d: [%s]', i, message);
  check(~isempty(best), 'file line %d: no run', i);
end
delete(cfg);
disp('test_cell_meaning passed');
